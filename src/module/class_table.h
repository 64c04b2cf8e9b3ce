#pragma once
// The table of the module's creatable classes, ended by an entry without class identifier.

#include "host/core/server_interfaces.h"

enum class ThreadingModel { Apartment = 0, Free = 1, Both = 2 };

// Component categories a class implements (or requires), ended by a null entry.
struct CategoryList {
    const GUID* const* ids;
    bool required;
};

struct ClassEntry {
    const CLSID* clsid;
    const char* name;
    IClassFactory* factory;
    // Optional category lists (none for the classes of this module).
    CategoryList categories[4];
    // Identifier of an error lookup service, or null.
    const CLSID* extendedErrors;
    ThreadingModel threadingModel;
    // The entry describes a component category to register instead of a class.
    bool isCategory;
};

// The table; the factories are set while the module is loaded.
ClassEntry* ClassTable();

// The class entry of a class identifier (category entries never match); null when none.
const ClassEntry* FindClass(REFCLSID clsid);

// Module load and unload: the factories of the classes.
void CreateClassFactories();
void ReleaseClassFactories();
