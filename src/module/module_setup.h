#pragma once
// The module-load set-up: functions that prepare constant data (for instance the pixel-value
// range texts of the catalog) before any object exists. Each registered function runs exactly
// once: at module load, or at once when it is registered after the load set-up ran.
//
//     namespace { const ModuleSetupRegistrar g_setup(&BuildPixelValueRanges); }

using ModuleSetupFunction = void (*)();

void RegisterModuleSetup(ModuleSetupFunction function);

// Runs the functions registered so far (the module load does this; later calls do nothing).
void RunModuleSetup();

class ModuleSetupRegistrar {
  public:
    explicit ModuleSetupRegistrar(ModuleSetupFunction function) { RegisterModuleSetup(function); }
};
