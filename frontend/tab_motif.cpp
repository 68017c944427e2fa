// XmTab: a notebook manager derived from XmManager. Every child is a page
// with a tab in the row along the top; only the current page is managed.
// The tabs and the page frame are drawn with the manager's shadow colours.
// Not provided: keyboard switching between tabs, scrolling of a tab row
// wider than the widget, gadget children.
// Ways in: xmTabWidgetClass (XtCreateWidget), XmCreateTab,
// XmTabSetTabWidget, XmTabGetTabWidget, the ClickAction action.
#include "frontend/tab_private_motif.h"

#include <Xm/XmP.h>
#include <cstring>

namespace {

XmTabWidget Tab(Widget w) { return reinterpret_cast<XmTabWidget>(w); }

// ---- Resources ------------------------------------------------------------

#define TAB_OFFSET(field) XtOffsetOf(XmTabRec, tab.field)
XtResource resources[] = {
    {const_cast<char *>(XmNtabFontList), const_cast<char *>(XmCTabFontList), const_cast<char *>(XmRFontList),
     sizeof(XmFontList), TAB_OFFSET(font_list), XmRImmediate, nullptr},
    {const_cast<char *>(XmNresizeChildren), const_cast<char *>(XmCResizeChildren),
     const_cast<char *>(XmRBoolean), sizeof(Boolean), TAB_OFFSET(resize_children), XmRImmediate,
     reinterpret_cast<XtPointer>(True)},
    // The manager's own resource, with this widget's default.
    {const_cast<char *>(XmNshadowThickness), const_cast<char *>(XmCShadowThickness),
     const_cast<char *>(XmRHorizontalDimension), sizeof(Dimension),
     XtOffsetOf(XmTabRec, manager.shadow_thickness), XmRString, const_cast<char *>("2")},
    {const_cast<char *>(XmNmarginWidth), const_cast<char *>(XmCMarginWidth),
     const_cast<char *>(XmRHorizontalDimension), sizeof(Dimension), TAB_OFFSET(margin_width), XmRString,
     const_cast<char *>("3")},
    {const_cast<char *>(XmNmarginHeight), const_cast<char *>(XmCMarginHeight),
     const_cast<char *>(XmRVerticalDimension), sizeof(Dimension), TAB_OFFSET(margin_height), XmRString,
     const_cast<char *>("3")},
    {const_cast<char *>(XmNvalueChangedCallback), const_cast<char *>(XmCCallback),
     const_cast<char *>(XmRCallback), sizeof(XtCallbackList), TAB_OFFSET(value_changed_callback),
     XmRImmediate, nullptr},
};

XtResource constraint_resources[] = {
    {const_cast<char *>(XmNtabLabel), const_cast<char *>(XmCTabLabel), const_cast<char *>(XmRXmString),
     sizeof(XmString), XtOffsetOf(XmTabConstraintRec, tab.label), XmRImmediate, nullptr},
};

// ---- Labels and measures ----------------------------------------------------

// A new compound string of the child's tab label; the caller frees it.
XmString LabelOf(Widget child) {
    XmString label = XmTabConstraintOf(child)->label;
    if (label) return XmStringCopy(label);
    return XmStringCreateLocalized(XtName(child));
}

// The children that have tabs: all but those being destroyed.
bool HasTab(Widget child) { return !child->core.being_destroyed; }

// The font the label GC carries: the first font of the list, or the base
// font of a font set.
Font FirstFont(XmFontList list) {
    XmFontContext context;
    if (!list || !XmFontListInitFontContext(&context, list)) return None;
    Font font = None;
    XmFontListEntry entry = XmFontListNextEntry(context);
    if (entry) {
        XmFontType type;
        XtPointer f = XmFontListEntryGetFont(entry, &type);
        if (f && type == XmFONT_IS_FONT) {
            font = static_cast<XFontStruct *>(f)->fid;
        } else if (f && type == XmFONT_IS_FONTSET) {
            XFontStruct **fonts = nullptr;
            char **names = nullptr;
            if (XFontsOfFontSet(static_cast<XFontSet>(f), &fonts, &names) > 0 && fonts[0])
                font = fonts[0]->fid;
        }
    }
    XmFontListFreeFontContext(context);
    return font;
}

void FreeGCs(XmTabWidget tw) {
    Display *d = XtDisplay(reinterpret_cast<Widget>(tw));
    if (tw->tab.label_gc) XFreeGC(d, tw->tab.label_gc);
    if (tw->tab.top_gc) XtReleaseGC(reinterpret_cast<Widget>(tw), tw->tab.top_gc);
    if (tw->tab.bottom_gc) XtReleaseGC(reinterpret_cast<Widget>(tw), tw->tab.bottom_gc);
    tw->tab.label_gc = tw->tab.top_gc = tw->tab.bottom_gc = nullptr;
}

GC ShadowGC(XmTabWidget tw, Pixel colour, Pixmap pixmap) {
    XGCValues v;
    XtGCMask mask = GCForeground | GCBackground | GCLineWidth | GCJoinStyle;
    v.foreground = colour;
    v.background = tw->core.background_pixel;
    v.line_width = tw->manager.shadow_thickness;
    v.join_style = JoinMiter;
    if (pixmap != None && pixmap != XmUNSPECIFIED_PIXMAP) {
        mask |= GCTile | GCFillStyle;
        v.tile = pixmap;
        v.fill_style = FillTiled;
    }
    return XtGetGC(reinterpret_cast<Widget>(tw), mask, &v);
}

// The label GC is private: XmStringDraw changes its font and clipping.
void MakeGCs(XmTabWidget tw) {
    Widget w = reinterpret_cast<Widget>(tw);
    FreeGCs(tw);
    XGCValues v;
    XtGCMask mask = GCForeground | GCBackground;
    v.foreground = tw->manager.foreground;
    v.background = tw->core.background_pixel;
    Font font = FirstFont(tw->tab.font_list);
    if (font != None) {
        v.font = font;
        mask |= GCFont;
    }
    tw->tab.label_gc = XCreateGC(XtDisplay(w), RootWindowOfScreen(XtScreen(w)), mask, &v);
    tw->tab.top_gc = ShadowGC(tw, tw->manager.top_shadow_color, tw->manager.top_shadow_pixmap);
    tw->tab.bottom_gc = ShadowGC(tw, tw->manager.bottom_shadow_color, tw->manager.bottom_shadow_pixmap);
}

// ---- Layout -------------------------------------------------------------------

// Tab rectangles, tab height, bevel and lift.
void ComputeTabs(XmTabWidget tw) {
    XmString zero = XmStringCreateLocalized(const_cast<char *>("0"));
    Dimension w0 = 0, h0 = 0;
    XmStringExtent(tw->tab.font_list, zero, &w0, &h0);
    XmStringFree(zero);

    Dimension tallest = 0;
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        Widget child = tw->composite.children[i];
        if (!HasTab(child)) continue;
        XmString label = LabelOf(child);
        Dimension lw = 0, lh = 0;
        XmStringExtent(tw->tab.font_list, label, &lw, &lh);
        XmStringFree(label);
        XmTabConstraintOf(child)->width = Dimension(lw + 2 * w0);
        if (lh > tallest) tallest = lh;
    }
    tw->tab.tab_height = Dimension(tallest + h0 / 2);
    tw->tab.bevel = Dimension(tw->tab.tab_height / 8);
    Dimension lift = Dimension(tw->tab.tab_height / 10);
    tw->tab.lift = lift > tw->tab.margin_height ? tw->tab.margin_height : lift;

    int x = tw->tab.margin_width;
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        Widget child = tw->composite.children[i];
        if (!HasTab(child)) continue;
        XmTabConstraintPart *c = XmTabConstraintOf(child);
        c->x = Position(x);
        c->y = Position(tw->tab.margin_height);
        c->height = tw->tab.tab_height;
        x += c->width + tw->manager.shadow_thickness / 2;
    }
}

// The borders around the page area: left + right, top + bottom.
int BorderWidth(XmTabWidget tw) { return 2 * (tw->manager.shadow_thickness + tw->tab.margin_width + 1); }
int BorderHeight(XmTabWidget tw) {
    return 2 * (tw->manager.shadow_thickness + tw->tab.margin_height + 1) + tw->tab.tab_height;
}

// The size the widget would like: room for its largest page and its tabs.
void PreferredSize(XmTabWidget tw, Dimension *width, Dimension *height, bool resize_pages) {
    int widest = 0, tallest = 0, right = 0;
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        Widget child = tw->composite.children[i];
        if (!HasTab(child)) continue;
        XmTabConstraintPart *c = XmTabConstraintOf(child);
        if (c->x + c->width > right) right = c->x + c->width;
        XtWidgetGeometry preferred;
        XtQueryGeometry(child, nullptr, &preferred);
        Dimension pw = preferred.request_mode & CWWidth ? preferred.width : child->core.width;
        Dimension ph = preferred.request_mode & CWHeight ? preferred.height : child->core.height;
        if (pw < 1) pw = 1;
        if (ph < 1) ph = 1;
        if (resize_pages) XtResizeWidget(child, pw, ph, child->core.border_width);
        if (pw > widest) widest = pw;
        if (ph > tallest) tallest = ph;
    }
    int w = BorderWidth(tw) + widest;
    int tabs = tw->manager.shadow_thickness + right + 2 * tw->tab.margin_width;
    if (tabs > w) w = tabs;
    *width = Dimension(w);
    *height = Dimension(BorderHeight(tw) + tallest);
}

// Places and sizes every page. With ask_parent the widget first asks its
// parent for its preferred size; from the resize method it takes the size
// it was given (a resize procedure must not renegotiate its own size).
void Layout(XmTabWidget tw, bool ask_parent) {
    Widget w = reinterpret_cast<Widget>(tw);
    ComputeTabs(tw);
    const Position px = Position(tw->tab.margin_width + tw->manager.shadow_thickness + 1);
    const Position py =
        Position(tw->manager.shadow_thickness + tw->tab.tab_height + tw->tab.margin_height + 1);
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        Widget child = tw->composite.children[i];
        if (HasTab(child)) XtMoveWidget(child, px, py);
    }
    Dimension want_w, want_h;
    PreferredSize(tw, &want_w, &want_h, true);
    if (ask_parent && (want_w != tw->core.width || want_h != tw->core.height)) {
        Dimension got_w = 0, got_h = 0;
        XtGeometryResult r = XtMakeResizeRequest(w, want_w, want_h, &got_w, &got_h);
        if (r == XtGeometryAlmost) XtMakeResizeRequest(w, got_w, got_h, nullptr, nullptr);
    }
    int aw = int(tw->core.width) - BorderWidth(tw), ah = int(tw->core.height) - BorderHeight(tw);
    tw->tab.area_width = Dimension(aw < 1 ? 1 : aw);
    tw->tab.area_height = Dimension(ah < 1 ? 1 : ah);
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        Widget child = tw->composite.children[i];
        if (!HasTab(child)) continue;
        Dimension cw = child->core.width, ch = child->core.height;
        if (tw->tab.resize_children) {
            cw = tw->tab.area_width;
            ch = tw->tab.area_height;
        } else {
            if (cw > tw->tab.area_width) cw = tw->tab.area_width;
            if (ch > tw->tab.area_height) ch = tw->tab.area_height;
        }
        XtResizeWidget(child, cw, ch, child->core.border_width);
    }
}

// ---- Drawing ------------------------------------------------------------------

void DrawTab(XmTabWidget tw, Widget child, int lift) {
    Display *d = XtDisplay(reinterpret_cast<Widget>(tw));
    Window win = XtWindow(reinterpret_cast<Widget>(tw));
    XmTabConstraintPart *c = XmTabConstraintOf(child);
    const int st = tw->manager.shadow_thickness, b = tw->tab.bevel;
    const int x = c->x, y = c->y, w = c->width, h = c->height;

    XmString label = LabelOf(child);
    Dimension lh = XmStringHeight(tw->tab.font_list, label);
    XRectangle clip = {short(x), short(y - lift), Dimension(w), Dimension(h + lift)};
    int text_w = w - 2 * st;
    XmStringDraw(d, win, tw->tab.font_list, label, tw->tab.label_gc, Position(x + st),
                 Position(y - lift + (h + lift - lh) / 2), Dimension(text_w > 0 ? text_w : 1),
                 XmALIGNMENT_CENTER, XmSTRING_DIRECTION_L_TO_R, &clip);
    XmStringFree(label);
    if (st == 0) return;
    XPoint top[] = {{short(x), short(y + h)},
                    {short(x), short(y + b - lift)},
                    {short(x + b), short(y - lift)},
                    {short(x + w - b), short(y - lift)}};
    XPoint bottom[] = {{short(x + w - b), short(y - lift)},
                       {short(x + w), short(y + b - lift)},
                       {short(x + w), short(y + h)}};
    XDrawLines(d, win, tw->tab.top_gc, top, 4, CoordModeOrigin);
    XDrawLines(d, win, tw->tab.bottom_gc, bottom, 3, CoordModeOrigin);
}

void Redraw(XmTabWidget tw) {
    Widget w = reinterpret_cast<Widget>(tw);
    if (!XtIsRealized(w)) return;
    Display *d = XtDisplay(w);
    Window win = XtWindow(w);
    XClearWindow(d, win);
    Widget current = tw->tab.current;
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        Widget child = tw->composite.children[i];
        if (HasTab(child) && child != current) DrawTab(tw, child, 0);
    }
    if (!current || !HasTab(current) || tw->manager.shadow_thickness == 0) {
        if (current && HasTab(current)) DrawTab(tw, current, tw->tab.lift);
        return;
    }
    DrawTab(tw, current, tw->tab.lift);
    // The page frame, open under the current tab.
    XmTabConstraintPart *c = XmTabConstraintOf(current);
    const short x = c->x, y = c->y, wd = short(c->width), h = short(c->height);
    const short W = short(tw->core.width), H = short(tw->core.height);
    const short mw = short(tw->tab.margin_width), mh = short(tw->tab.margin_height);
    XPoint left[] = {{mw, short(H - mh)}, {mw, short(y + h)}, {x, short(y + h)}};
    XPoint right[] = {{short(x + wd), short(y + h)}, {short(W - mw), short(y + h)}};
    XPoint bottom[] = {{short(W - mw), short(y + h)}, {short(W - mw), short(H - mh)}, {mw, short(H - mh)}};
    XDrawLines(d, win, tw->tab.top_gc, left, 3, CoordModeOrigin);
    XDrawLines(d, win, tw->tab.top_gc, right, 2, CoordModeOrigin);
    XDrawLines(d, win, tw->tab.bottom_gc, bottom, 3, CoordModeOrigin);
}

// ---- Switching and callbacks ---------------------------------------------------

void Switch(XmTabWidget tw, Widget child) {
    Widget old = tw->tab.current;
    if (old && XtIsRealized(old)) XtUnmapWidget(old);
    tw->tab.current = child;
    if (XtIsManaged(child)) {
        // Already managed (before the first change of the managed set).
        if (XtIsRealized(child)) XtMapWidget(child);
        if (old && old != child && XtIsManaged(old)) XtUnmanageChild(old);
    } else {
        XtManageChild(child);
    }
}

void Notify(XmTabWidget tw, XEvent *event) {
    XmTabCallbackStruct data;
    data.reason = XmCR_VALUE_CHANGED;
    data.event = event;
    data.tab_child = tw->tab.current;
    data.tab_label = LabelOf(tw->tab.current);
    XtCallCallbackList(reinterpret_cast<Widget>(tw), tw->tab.value_changed_callback, &data);
    XmStringFree(data.tab_label);
}

void ClickAction(Widget w, XEvent *event, String *, Cardinal *) {
    XmTabWidget tw = Tab(w);
    if (!event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
    const int px = event->xbutton.x, py = event->xbutton.y;
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        Widget child = tw->composite.children[i];
        if (!HasTab(child) || child == tw->tab.current) continue;
        XmTabConstraintPart *c = XmTabConstraintOf(child);
        if (px >= c->x && px < c->x + c->width && py >= c->y && py < c->y + c->height) {
            Switch(tw, child);
            Redraw(tw);
            Notify(tw, event);
            return;
        }
    }
}

XtActionsRec actions[] = {{const_cast<char *>("ClickAction"), ClickAction}};
const char translations[] = "<Btn1Down>: ClickAction()";
XtTranslations parsed_translations = nullptr;

// ---- Class methods ---------------------------------------------------------------

void ClassInitialize() { parsed_translations = XtParseTranslationTable(translations); }

void Initialize(Widget, Widget new_w, ArgList, Cardinal *) {
    XmTabWidget tw = Tab(new_w);
    // The manager's traversal and help bindings stay; the first button selects tabs.
    XtOverrideTranslations(new_w, parsed_translations);
    XmFontList list =
        tw->tab.font_list ? tw->tab.font_list : XmeGetDefaultRenderTable(new_w, XmLABEL_FONTLIST);
    tw->tab.font_list = list ? XmFontListCopy(list) : nullptr;
    tw->tab.current = nullptr;
    tw->tab.label_gc = tw->tab.top_gc = tw->tab.bottom_gc = nullptr;
    tw->tab.in_change_managed = False;
    MakeGCs(tw);
    ComputeTabs(tw);
    Dimension w, h;
    PreferredSize(tw, &w, &h, false);
    if (tw->core.width == 0) tw->core.width = w;
    if (tw->core.height == 0) tw->core.height = h;
    tw->tab.area_width = tw->tab.area_height = 1;
}

void Destroy(Widget w) {
    XmTabWidget tw = Tab(w);
    FreeGCs(tw);
    if (tw->tab.font_list) XmFontListFree(tw->tab.font_list);
    tw->tab.font_list = nullptr;
}

void Resize(Widget w) {
    Layout(Tab(w), false);
    Redraw(Tab(w));
}

void ExposeMethod(Widget w, XEvent *, Region) { Redraw(Tab(w)); }

Boolean SetValues(Widget old_w, Widget, Widget new_w, ArgList, Cardinal *) {
    XmTabWidget old_tw = Tab(old_w), tw = Tab(new_w);
    bool relayout = false, regc = false;
    if (tw->tab.font_list != old_tw->tab.font_list) {
        XmFontList list =
            tw->tab.font_list ? tw->tab.font_list : XmeGetDefaultRenderTable(new_w, XmLABEL_FONTLIST);
        tw->tab.font_list = list ? XmFontListCopy(list) : nullptr;
        if (old_tw->tab.font_list) XmFontListFree(old_tw->tab.font_list);
        relayout = regc = true;
    }
    if (tw->manager.shadow_thickness != old_tw->manager.shadow_thickness ||
        tw->tab.margin_width != old_tw->tab.margin_width ||
        tw->tab.margin_height != old_tw->tab.margin_height ||
        tw->tab.resize_children != old_tw->tab.resize_children)
        relayout = true;
    if (tw->manager.shadow_thickness != old_tw->manager.shadow_thickness ||
        tw->manager.foreground != old_tw->manager.foreground ||
        tw->core.background_pixel != old_tw->core.background_pixel ||
        tw->manager.top_shadow_color != old_tw->manager.top_shadow_color ||
        tw->manager.bottom_shadow_color != old_tw->manager.bottom_shadow_color ||
        tw->manager.top_shadow_pixmap != old_tw->manager.top_shadow_pixmap ||
        tw->manager.bottom_shadow_pixmap != old_tw->manager.bottom_shadow_pixmap)
        regc = true;
    if (regc) {
        // The old GCs belong to the new record too (it is a copy).
        MakeGCs(tw);
    }
    if (relayout) {
        // Xt asks the parent for the new size once set_values returns.
        ComputeTabs(tw);
        PreferredSize(tw, &tw->core.width, &tw->core.height, false);
        Layout(tw, false);
    }
    return relayout || regc;
}

XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *intended, XtWidgetGeometry *preferred) {
    XmTabWidget tw = Tab(w);
    ComputeTabs(tw);
    preferred->request_mode = CWWidth | CWHeight;
    PreferredSize(tw, &preferred->width, &preferred->height, false);
    if (intended && (intended->request_mode & CWWidth) && (intended->request_mode & CWHeight) &&
        intended->width == preferred->width && intended->height == preferred->height)
        return XtGeometryYes;
    if (preferred->width == w->core.width && preferred->height == w->core.height) return XtGeometryNo;
    return XtGeometryAlmost;
}

// A page may have any size that fits into the page area; a larger one is
// refused with the page area offered. Pages do not move.
XtGeometryResult GeometryManager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *reply) {
    XmTabWidget tw = Tab(XtParent(child));
    Dimension width = request->request_mode & CWWidth ? request->width : child->core.width;
    Dimension height = request->request_mode & CWHeight ? request->height : child->core.height;
    bool moved = ((request->request_mode & CWX) && request->x != child->core.x) ||
                 ((request->request_mode & CWY) && request->y != child->core.y);
    bool fits = width <= tw->tab.area_width && height <= tw->tab.area_height;
    if (fits && !moved) {
        if (!(request->request_mode & XtCWQueryOnly)) {
            child->core.width = width;
            child->core.height = height;
            if (request->request_mode & CWBorderWidth) child->core.border_width = request->border_width;
        }
        return XtGeometryYes;
    }
    reply->request_mode = CWWidth | CWHeight | CWX | CWY;
    reply->x = child->core.x;
    reply->y = child->core.y;
    reply->width = width <= tw->tab.area_width ? width : tw->tab.area_width;
    reply->height = height <= tw->tab.area_height ? height : tw->tab.area_height;
    return XtGeometryAlmost;
}

// Every child is mapped when managed; only the current page stays managed.
void ChangeManaged(Widget w) {
    XmTabWidget tw = Tab(w);
    if (tw->tab.in_change_managed) return;
    tw->tab.in_change_managed = True;
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        Widget child = tw->composite.children[i];
        XtSetMappedWhenManaged(child, True);
        if (child != tw->tab.current && XtIsManaged(child)) XtUnmanageChild(child);
    }
    tw->tab.in_change_managed = False;
    Layout(tw, true);
    Redraw(tw);
    XmeNavigChangeManaged(w);
}

void InsertChild(Widget child) {
    XmTabWidget tw = Tab(XtParent(child));
    auto insert = reinterpret_cast<CompositeWidgetClass>(xmManagerWidgetClass)->composite_class.insert_child;
    insert(child);
    if (!tw->tab.current) tw->tab.current = child;
}

void DeleteChild(Widget child) {
    XmTabWidget tw = Tab(XtParent(child));
    auto remove = reinterpret_cast<CompositeWidgetClass>(xmManagerWidgetClass)->composite_class.delete_child;
    remove(child);
    if (tw->tab.current != child) {
        if (!tw->core.being_destroyed) {
            Layout(tw, true);
            Redraw(tw);
        }
        return;
    }
    tw->tab.current = nullptr;
    for (Cardinal i = 0; i < tw->composite.num_children; i++) {
        if (HasTab(tw->composite.children[i])) {
            tw->tab.current = tw->composite.children[i];
            break;
        }
    }
    if (tw->core.being_destroyed) return;
    if (tw->tab.current && !XtIsManaged(tw->tab.current))
        XtManageChild(tw->tab.current); // lays out and redraws
    else {
        Layout(tw, true);
        Redraw(tw);
    }
}

void ConstraintInitialize(Widget, Widget new_w, ArgList, Cardinal *) {
    XmTabConstraintPart *c = XmTabConstraintOf(new_w);
    if (c->label) c->label = XmStringCopy(c->label);
    c->x = c->y = 0;
    c->width = c->height = 0;
}

void ConstraintDestroy(Widget w) {
    XmTabConstraintPart *c = XmTabConstraintOf(w);
    if (c->label) XmStringFree(c->label);
    c->label = nullptr;
}

Boolean ConstraintSetValues(Widget old_w, Widget, Widget new_w, ArgList, Cardinal *) {
    XmTabConstraintPart *old_c = XmTabConstraintOf(old_w), *c = XmTabConstraintOf(new_w);
    if (c->label == old_c->label) return False;
    if (c->label) c->label = XmStringCopy(c->label);
    if (old_c->label) XmStringFree(old_c->label);
    XmTabWidget tw = Tab(XtParent(new_w));
    Layout(tw, true);
    Redraw(tw);
    return False;
}

} // namespace

XmTabClassRec xmTabClassRec = {
    // core
    {
        reinterpret_cast<WidgetClass>(&xmManagerClassRec), // superclass
        const_cast<char *>("XmTab"),                       // class name
        sizeof(XmTabRec),                                  // widget size
        ClassInitialize,                                   // class initialize
        nullptr,                                           // class part initialize
        False,                                             // class inited
        Initialize,                                        // initialize
        nullptr,                                           // initialize hook
        XtInheritRealize,                                  // realize
        actions,                                           // actions
        XtNumber(actions),                                 // num actions
        resources,                                         // resources
        XtNumber(resources),                               // num resources
        NULLQUARK,                                         // xrm class
        True,                                              // compress motion
        XtExposeCompressMaximal,                           // compress exposure
        True,                                              // compress enter/leave
        False,                                             // visible interest
        Destroy,                                           // destroy
        Resize,                                            // resize
        ExposeMethod,                                      // expose
        SetValues,                                         // set values
        nullptr,                                           // set values hook
        XtInheritSetValuesAlmost,                          // set values almost
        nullptr,                                           // get values hook
        XtInheritAcceptFocus,                              // accept focus
        XtVersion,                                         // version
        nullptr,                                           // callback private
        XtInheritTranslations,                             // tm table (ClickAction added per instance)
        QueryGeometry,                                     // query geometry
        nullptr,                                           // display accelerator
        nullptr,                                           // extension
    },
    // composite
    {
        GeometryManager, // geometry manager
        ChangeManaged,   // change managed
        InsertChild,     // insert child
        DeleteChild,     // delete child
        nullptr,         // extension
    },
    // constraint
    {
        constraint_resources,           // resources
        XtNumber(constraint_resources), // num resources
        sizeof(XmTabConstraintRec),     // constraint size
        ConstraintInitialize,           // initialize
        ConstraintDestroy,              // destroy
        ConstraintSetValues,            // set values
        nullptr,                        // extension
    },
    // manager
    {
        XtInheritTranslations,  // translations
        nullptr,                // synthetic resources
        0,                      // num synthetic resources
        nullptr,                // synthetic constraint resources
        0,                      // num synthetic constraint resources
        XmInheritParentProcess, // parent process
        nullptr,                // extension
    },
    // tab
    {
        nullptr, // extension
    },
};

WidgetClass xmTabWidgetClass = reinterpret_cast<WidgetClass>(&xmTabClassRec);

Widget XmCreateTab(Widget parent, char *name, ArgList args, Cardinal count) {
    return XtCreateWidget(name, xmTabWidgetClass, parent, args, count);
}

void XmTabSetTabWidget(Widget tab, Widget child, Boolean notify) {
    if (!tab || !child || !XtIsSubclass(tab, xmTabWidgetClass) || XtParent(child) != tab) return;
    XmTabWidget tw = Tab(tab);
    if (child == tw->tab.current || !HasTab(child)) return;
    Switch(tw, child);
    Redraw(tw);
    if (notify) Notify(tw, nullptr);
}

Widget XmTabGetTabWidget(Widget tab) {
    if (!tab || !XtIsSubclass(tab, xmTabWidgetClass)) return nullptr;
    return Tab(tab)->tab.current;
}
