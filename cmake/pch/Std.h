// The standard headers most files of a library read, compiled once per library
// (KORVANT_PCH). The libraries a Qt-free program links (the engine, core, files,
// job: korvant-jobinfo) take these alone, for a Qt header here would tie every
// file of theirs to Qt. A file still includes what it uses: the build without
// (KORVANT_PCH=OFF) must pass.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
