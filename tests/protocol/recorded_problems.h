#pragma once
// Error lists for tests: two host string lists and their entries as (code, locator) pairs.

#include <string>
#include <utility>
#include <vector>

#include "host/com/com.h"
#include "host/core/class_ids.h"
#include "host/core/interfaces.h"
#include "util/host_object.h"

struct RecordedProblems {
    ComPtr<IStringList> codes = CreateHostObject<IStringList>(CLSID_StringList);
    ComPtr<IStringList> locators = CreateHostObject<IStringList>(CLSID_StringList);

    using Entries = std::vector<std::pair<std::u16string, std::u16string>>;
    Entries Read() const {
        Entries entries;
        LONG count = 0;
        codes->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            BSTR code = nullptr;
            BSTR locator = nullptr;
            codes->get_Element(i, &code);
            locators->get_Element(i, &locator);
            entries.emplace_back(std::u16string(BstrView(code)), std::u16string(BstrView(locator)));
            SysFreeString(code);
            SysFreeString(locator);
        }
        return entries;
    }
};
