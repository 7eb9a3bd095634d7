// Reads program stream files pack by pack into a RecordingChecker.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "input_file.h"
#include "pack_check.h"
#include "recording_check.h"

namespace ps_check {

// Sees each whole pack after it was checked.
using PackVisitor = std::function<void(Bytes pack, const PackInfo& info)>;

// Told of each file before its packs.
using FileVisitor = std::function<void(const std::string& path)>;

// Stops at the first file that cannot be opened or read.
std::optional<ReadFailure> check_program_files(const std::vector<std::string>& paths,
                                               RecordingChecker& checker,
                                               const PackVisitor& visit = {},
                                               const FileVisitor& begin = {});

}  // namespace ps_check
