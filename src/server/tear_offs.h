#pragma once
// Tear-off objects that QueryInterface makes on demand. Each holds a counted reference to its
// owner and releases it when its own count reaches 0. Identifiers other than their own go to
// the owner, so IUnknown keeps answering the owner's identity.

#include "host/com/com.h"
#include "host/core/server_interfaces.h"

namespace tolv {
class Unknown;
}

// ISupportErrorInfo: every interface of the owner supports error information.
// Null when memory is exhausted; the result carries one reference.
ISupportErrorInfo* CreateErrorInfoTearOff(tolv::Unknown& owner);

// IClassID: the owner's class identifier and its ProgID.
IClassID* CreateClassIdTearOff(tolv::Unknown& owner);
