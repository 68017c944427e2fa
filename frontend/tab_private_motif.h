// XmTab's private side: the class record and the instance and constraint
// records, for the widget's own code and for subclasses and tests that
// must see the tab rectangles.
#pragma once
#include <Xm/ManagerP.h>

#include "frontend/tab_motif.h"

typedef struct {
    XtPointer extension;
} XmTabClassPart;

typedef struct _XmTabClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    XmTabClassPart tab_class;
} XmTabClassRec;

extern XmTabClassRec xmTabClassRec;

typedef struct {
    // Resources.
    XmFontList font_list;    // copied; the default label font list when none was given
    Boolean resize_children; // every page gets exactly the page area
    Dimension margin_width;  // left and right margin
    Dimension margin_height; // top and bottom margin, and the most a current tab is lifted
    XtCallbackList value_changed_callback;
    // State.
    Widget current;       // the current page, null when none
    Dimension tab_height; // of every tab: the tallest label + half the height of "0"
    Dimension bevel;      // tab height / 8: the cut corners
    Dimension lift;       // tab height / 10, at most the margin height: how far the current tab rises
    Dimension area_width, area_height; // the page area of the last layout
    GC label_gc;                       // foreground, background and font of the labels
    GC top_gc, bottom_gc;              // the manager's shadow colours at the shadow thickness
    Boolean in_change_managed;         // the managed-set rule is running (it unmanages pages itself)
} XmTabPart;

typedef struct _XmTabRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    XmTabPart tab;
} XmTabRec;

typedef struct {
    XmString label; // tabLabel, copied; null = the widget name
    Position x, y;  // the tab rectangle of the child
    Dimension width, height;
} XmTabConstraintPart;

typedef struct _XmTabConstraintRec {
    XmManagerConstraintPart manager;
    XmTabConstraintPart tab;
} XmTabConstraintRec, *XmTabConstraint;

#define XmTabConstraintOf(w) (&((XmTabConstraint)((w)->core.constraints))->tab)
