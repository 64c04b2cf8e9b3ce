#pragma once
// The error lists of one request or operation: ExceptionCodes and ExceptionLocators, two host
// string lists kept in step (one code and one locator per problem).

#include "host/com/com.h"
#include "host/core/class_ids.h"
#include "host/core/interfaces.h"
#include "util/host_object.h"

struct ErrorLists {
    // A fresh, empty pair (either list is null when the host could not make it).
    static ErrorLists Create() {
        return {CreateHostObject<IStringList>(CLSID_StringList),
                CreateHostObject<IStringList>(CLSID_StringList)};
    }
    // Number of problems recorded (the locator list decides, as in the reports).
    LONG Count() const {
        LONG count = 0;
        if (locators) locators->get_Count(&count);
        return count;
    }
    bool Any() const { return Count() > 0; }

    ComPtr<IStringList> codes;
    ComPtr<IStringList> locators;
};
