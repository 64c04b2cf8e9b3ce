#pragma once
// The module's count of live objects and server locks; DllCanUnloadNow reads it.

#include "host/com/types.h"

void ModuleObjectAdded();
void ModuleObjectRemoved();
LONG ModuleObjectCount();
