#pragma once

// Parameter IDs every plug-in of the family has. They are stored in hosts' projects and in
// preset files: never rename one.
namespace qo::core::ids
{
inline constexpr const char* bypass = "bypass";
} // namespace qo::core::ids
