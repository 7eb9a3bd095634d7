#pragma once
// Where the output series goes when "-o" names a folder that exists.
#include <cstddef>

// A base name that is an existing folder becomes the default base name inside it
// ("/video" and "/video/" give "/video/vts_01_"); any other is kept. False, with the base name
// unchanged, when the folder's name leaves no room for the default one within max_length.
bool place_series_in_folder(char* basename, size_t max_length);
