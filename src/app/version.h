/*
 * Holds the version text as one constant shared by its includers.
 */
#pragma once
inline constexpr const char* kQuorixVersion = "0.1.0";
