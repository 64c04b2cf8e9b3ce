#include "module/module_setup.h"

#include <mutex>
#include <vector>

namespace {

struct SetupList {
    std::mutex lock;
    std::vector<ModuleSetupFunction> pending;
    bool done = false;
};

// Built on first use, since registrations come from the static initialisers of other files.
SetupList& List() {
    static SetupList list;
    return list;
}

}  // namespace

void RegisterModuleSetup(ModuleSetupFunction function) {
    if (function == nullptr) return;
    SetupList& list = List();
    {
        std::lock_guard<std::mutex> guard(list.lock);
        if (!list.done) {
            list.pending.push_back(function);
            return;
        }
    }
    function();
}

void RunModuleSetup() {
    SetupList& list = List();
    std::vector<ModuleSetupFunction> functions;
    {
        std::lock_guard<std::mutex> guard(list.lock);
        if (list.done) return;
        list.done = true;
        functions.swap(list.pending);
    }
    for (ModuleSetupFunction function : functions) function();
}

namespace {
// Module load: whichever binary holds the extension's code runs its set-up when loaded.
__attribute__((constructor)) void RunModuleSetupAtLoad() {
    RunModuleSetup();
}
}  // namespace
