// XmTab, a notebook manager of our own: each managed child is a page, a row
// of labelled tabs runs along the top, only the current page is managed and
// shown, and a click on another tab switches to it and calls the widget's
// value-changed callbacks. The public side: the class pointer, the resource
// names and the two convenience functions.
#pragma once
#include <Xm/Xm.h>

extern WidgetClass xmTabWidgetClass;
typedef struct _XmTabClassRec *XmTabWidgetClass;
typedef struct _XmTabRec *XmTabWidget;

// Instance resources (besides the manager's, whose shadow thickness
// defaults to 2 here, and XmNmarginWidth/XmNmarginHeight, default 3).
#define XmNtabFontList                                                                                       \
    (const_cast<char *>("tabFontList")) // font list of the labels; none = the default label font list
#define XmCTabFontList (const_cast<char *>("TabFontList"))
#define XmNresizeChildren                                                                                    \
    (const_cast<char *>("resizeChildren")) // True: every page gets exactly the page area
#define XmCResizeChildren (const_cast<char *>("ResizeChildren"))
// Constraint resource of every child: its tab's compound string, copied;
// none = the child's widget name.
#define XmNtabLabel (const_cast<char *>("tabLabel"))
#define XmCTabLabel (const_cast<char *>("TabLabel"))

// Call data of XmNvalueChangedCallback. The label is a copy, freed once the
// callbacks return.
typedef struct {
    int reason;       // XmCR_VALUE_CHANGED (2)
    XEvent *event;    // the button press, null from XmTabSetTabWidget
    Widget tab_child; // the new current page
    XmString tab_label;
} XmTabCallbackStruct;

Widget XmCreateTab(Widget parent, char *name, ArgList args, Cardinal count);
// Makes child the current page when it is one of tab's children and not
// current yet; with notify the value-changed callbacks run as after a click.
void XmTabSetTabWidget(Widget tab, Widget child, Boolean notify);
// The current page, null when there is none.
Widget XmTabGetTabWidget(Widget tab);
