/*
 * Declares Gadget holding one Widget, so including it pulls widget.h.
 */
#pragma once

#include "widget.h"

struct Gadget {
    Widget widget;
};
