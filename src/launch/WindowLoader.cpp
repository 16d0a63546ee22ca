#include "launch/WindowLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using TRunWindow = int (*)(int, char**);

// Where the module may be: the program's own folder (the build tree) and the folder it is
// installed into, given relative to the program's installed folder.
std::vector<std::filesystem::path> ModuleCandidates() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = program.parent_path();
  return {folder / VARNHOLT_WINDOW_MODULE, folder / VARNHOLT_WINDOW_MODULE_DIR / VARNHOLT_WINDOW_MODULE};
}

}  // namespace

int RunWindowFromModule(int argc, char** argv) {
  std::string reasons;
  for (const std::filesystem::path& candidate : ModuleCandidates()) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) {
      reasons += "\n  " + candidate.lexically_normal().string() + ": not found";
      continue;
    }
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      reasons += "\n  " + std::string(why != nullptr ? why : candidate.string());
      continue;
    }
    const auto run = reinterpret_cast<TRunWindow>(dlsym(module, "VarnholtSitemapRunWindow"));
    if (run == nullptr) {
      reasons += "\n  " + candidate.string() + ": no window entry";
      continue;
    }
    return run(argc, argv);  // the module stays loaded until the process ends
  }
  if (reasons.empty()) reasons = "\n  the program's own folder is unknown (/proc/self/exe)";
  std::fprintf(stderr,
               "varnholt-sitemap: the window could not be loaded:%s\n"
               "The command line works without it: varnholt-sitemap --cli --help\n",
               reasons.c_str());
  return 1;
}
