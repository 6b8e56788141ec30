#pragma once

namespace qo::tools
{

// One visitor for std::visit from several lambdas.
template <typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// Spelt out for compilers without deduction from aggregate initialisation (clang 14).
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace qo::tools
