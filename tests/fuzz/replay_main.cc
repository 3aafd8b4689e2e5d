// Runs a fuzz target outside libFuzzer: every file named on the command line,
// and every file inside a folder named there (in name order), is handed to
// LLVMFuzzerTestOneInput once. This is how ctest keeps the seeds and the
// inputs of faults found earlier passing in the ordinary and sanitizer builds.
//
// Two settings apply to the paths after them: -prefix=N puts the byte N in
// front of every input (so that test scripts become inputs of fuzz_script in
// a chosen width), -suffix=S takes only the files of a folder whose names end
// in S (-suffix= alone takes all again).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int prefix = -1;
std::string suffix;

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool replay_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (prefix >= 0) bytes.insert(bytes.begin(), static_cast<uint8_t>(prefix));
  std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
  // The vector holds exactly the input, so a read past its end is caught; an
  // empty input still gets a valid pointer, as under libFuzzer.
  static const uint8_t nothing = 0;
  LLVMFuzzerTestOneInput(bytes.empty() ? &nothing : bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  size_t replayed = 0;
  bool ok = true;
  for (int i = 1; i < argc; i++) {
    std::string argument = argv[i];
    if (argument.rfind("-prefix=", 0) == 0) {
      prefix = std::stoi(argument.substr(8)) & 0xFF;
      continue;
    }
    if (argument.rfind("-suffix=", 0) == 0) {
      suffix = argument.substr(8);
      continue;
    }
    std::filesystem::path path(argument);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path, error))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.' &&
            ends_with(entry.path().filename().string(), suffix))
          files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) {
        ok = replay_file(f) && ok;
        replayed++;
      }
    } else {
      ok = replay_file(path) && ok;
      replayed++;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return ok ? 0 : 1;
}
