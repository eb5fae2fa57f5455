// Starts a fresh process with the library loaded and shows that its load-time objects
// exist and that the weighter registry is usable before main() needs it: a global object
// of this program, built after the library's own load-time objects, already uses them.
// Then opens the library a second time with dlopen and closes it again.

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHead.hh"

namespace {

struct JBeforeMain {
  size_t entries = 0;
  std::string selected;
  std::string error;

  JBeforeMain()
  {
    try {
      entries = JOKRAV::getEventWeighter.size();
      JOKRAV::JHead header;
      header.DAQ.livetime_s = 3600.0;
      header.push(&JOKRAV::JHead::DAQ);
      selected = JOKRAV::getEventWeighter.select(header)->getName();
    } catch (const std::exception& exception) {
      error = exception.what();
    }
  }
};

const JBeforeMain beforeMain;

int fail(const std::string& message)
{
  std::cerr << "load_library: " << message << std::endl;
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv)
{
  if (!beforeMain.error.empty()) {
    return fail("registry not usable before main: " + beforeMain.error);
  }
  if (beforeMain.entries != 7) {
    return fail("registry has " + std::to_string(beforeMain.entries) + " entries before main");
  }
  if (beforeMain.selected != "DAQ") {
    return fail("a DAQ header selected \"" + beforeMain.selected + "\"");
  }

  if (argc > 1) {
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      return fail(std::string("dlopen: ") + dlerror());
    }
    if (dlsym(handle, "_ZN6JOKRAV16getEventWeighterE") == nullptr) {
      return fail("the library opened again has no registry");
    }
    if (dlclose(handle) != 0) {
      return fail(std::string("dlclose: ") + dlerror());
    }
  }
  std::cout << "load_library: registry with " << beforeMain.entries << " entries usable before main" << std::endl;
  return EXIT_SUCCESS;
}
