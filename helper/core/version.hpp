/*
 * The version text shown in the first line of the start-up banner.
 */
#pragma once

namespace ravik {
inline constexpr const char* kVersion = "2.0";
}
