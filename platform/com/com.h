#pragma once
// Everything of the COM runtime stand-in in one include.

#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/com_support_hooks.h"
#include "platform/com/error_messages.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/com/wrappers.h"
