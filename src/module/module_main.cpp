// Module load and unload.

#include "module/class_table.h"
#include "module/message_texts.h"
#include "module/registration.h"
#include "util/lazy_bstr.h"

namespace {

__attribute__((constructor)) void ModuleLoad() {
    LoadLocalizedMessages(ModuleFile());
    CreateClassFactories();
}

__attribute__((destructor)) void ModuleUnload() {
    UnloadLocalizedMessages();
    ReleaseClassFactories();
    FreeLazyBstrs();
}

}  // namespace
