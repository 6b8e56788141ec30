#pragma once

namespace qo::tools
{

// One visitor for std::visit from several lambdas.
template <typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};

} // namespace qo::tools
