#pragma once
// The whole portable COM core.
#include "host/com/bstr.h"
#include "host/com/com_object.h"
#include "host/com/com_ptr.h"
#include "host/com/error_info.h"
#include "host/com/safearray.h"
#include "host/com/safearray_ptr.h"
#include "host/com/types.h"
#include "host/com/utf.h"
