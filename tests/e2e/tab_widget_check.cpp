// The XmTab notebook widget in a small program of its own, under a real X
// server: pages with and without a tabLabel, real clicks through XTest, the
// value-changed callback, XmTabSetTabWidget, deleting pages, geometry
// requests of a page, the preferred size, and the pixels of the tab row.
//   tab_widget_check check      runs every case, prints a line per failure
//   tab_widget_check loop N     creates, uses and destroys the widget N times
// and, for the window tests of the emulator's settings dialog, looks at
// another client's windows:
//   tab_widget_check tree WINDOW   every window below WINDOW, one a line:
//                                  depth id x y width height viewable children
//                                  (x, y on the screen; depth 0 = WINDOW)
//   tab_widget_check tabs WINDOW   the tabs an XmTab window shows, found
//                                  from its pixels: "left right" a line
// and stands in for a sound card:
//   tab_widget_check drain FIFO OUT BYTES   reads the FIFO at BYTES a second
//                                  into OUT, for ever; it holds the FIFO open
//                                  for writing too, so a writer can always
//                                  open it and closing it ends nothing
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <unistd.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "frontend/tab_private_motif.h"

namespace {

XtAppContext app;
Widget toplevel;
Display *dpy;
int failures = 0;

#define CHECK(cond, ...)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            failures++;                                                                                      \
            printf("FAIL line %d: %s: ", __LINE__, #cond);                                                   \
            printf(__VA_ARGS__);                                                                             \
            printf("\n");                                                                                    \
        }                                                                                                    \
    } while (0)

// What the value-changed callbacks saw.
struct Call {
    int reason;
    bool had_event;
    int event_type;
    Widget child;
    std::string label;
};
std::vector<Call> calls;

std::string Text(XmString s) {
    if (!s) return "";
    char *t = static_cast<char *>(
        XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string r = t ? t : "";
    XtFree(t);
    return r;
}

void Changed(Widget, XtPointer, XtPointer call) {
    auto *d = static_cast<XmTabCallbackStruct *>(call);
    calls.push_back(
        {d->reason, d->event != nullptr, d->event ? d->event->type : 0, d->tab_child, Text(d->tab_label)});
}

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Handles events for the given seconds (or until done() holds).
template <typename F> void Pump(double seconds, F done) {
    double end = Now() + seconds;
    XSync(dpy, False);
    while (Now() < end) {
        while (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        if (done()) return;
        struct timespec pause = {0, 5000000};
        nanosleep(&pause, nullptr);
        XSync(dpy, False);
    }
}
void Pump(double seconds) {
    Pump(seconds, [] { return false; });
}

bool Viewable(Widget w) {
    if (!XtIsRealized(w)) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, XtWindow(w), &a) && a.map_state == IsViewable;
}

XmTabConstraintPart *Rect(Widget child) { return XmTabConstraintOf(child); }

// A real click of button 1 at (x, y) of the tab widget's window.
void Click(Widget tab, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, XtWindow(tab), DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, 0);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
    Pump(0.3);
}
void ClickTab(Widget tab, Widget page) {
    XmTabConstraintPart *c = Rect(page);
    Click(tab, c->x + c->width / 2, c->y + c->height / 2);
}

// A page: a form holding one drawing area of the given size.
Widget Page(Widget tab, const char *name, const char *label, int width, int height) {
    Arg args[2];
    Cardinal n = 0;
    XmString s = label ? XmStringCreateLocalized(const_cast<char *>(label)) : nullptr;
    if (s) XtSetArg(args[n], XmNtabLabel, s), n++;
    Widget page = XtCreateWidget(name, xmFormWidgetClass, tab, args, n);
    if (s) XmStringFree(s); // the widget keeps its own copy
    XtVaCreateManagedWidget("content", xmDrawingAreaWidgetClass, page, XmNwidth, width, XmNheight, height,
                            XmNresizePolicy, XmRESIZE_NONE, nullptr);
    XtManageChild(page);
    return page;
}

Widget NewTab(Widget shell) {
    Widget tab = XtVaCreateManagedWidget("Tab", xmTabWidgetClass, shell, nullptr);
    XtAddCallback(tab, XmNvalueChangedCallback, Changed, nullptr);
    return tab;
}

Widget NewShell() {
    return XtVaAppCreateShell("tabtest", "TabTest", applicationShellWidgetClass, dpy, XmNallowShellResize,
                              True, nullptr);
}

void Realize(Widget shell) {
    XtRealizeWidget(shell);
    Pump(3, [shell] { return Viewable(shell); });
}

unsigned long PixelAt(Widget w, int x, int y) {
    XImage *im = XGetImage(dpy, XtWindow(w), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!im) return ~0ul;
    unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    return p;
}

// Pixels of a rectangle of the window that differ from the background.
int Inked(Widget w, int x, int y, int width, int height) {
    XImage *im = XGetImage(dpy, XtWindow(w), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!im) return -1;
    int n = 0;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            if (XGetPixel(im, i, j) != w->core.background_pixel) n++;
    XDestroyImage(im);
    return n;
}

void Check() {
    Widget shell = NewShell();
    Widget tab = NewTab(shell);
    XmTabWidget tw = reinterpret_cast<XmTabWidget>(tab);
    Widget first = Page(tab, "first", "Alpha", 200, 100);
    Widget second = Page(tab, "second", nullptr, 150, 120);
    Widget third = Page(tab, "third", "Gamma", 100, 80);
    Realize(shell);

    // The first page inserted is current and the only one managed.
    CHECK(XmTabGetTabWidget(tab) == first, "current is %s", XtName(XmTabGetTabWidget(tab)));
    CHECK(XtIsManaged(first) && !XtIsManaged(second) && !XtIsManaged(third), "managed set");
    CHECK(Viewable(first) && !Viewable(second), "only the current page shows");
    // Defaults: shadow 2, margins 3; the tabs sit in a row from the margin.
    CHECK(tw->manager.shadow_thickness == 2 && tw->tab.margin_width == 3 && tw->tab.margin_height == 3,
          "defaults %d %d %d", tw->manager.shadow_thickness, tw->tab.margin_width, tw->tab.margin_height);
    CHECK(Rect(first)->x == 3 && Rect(first)->y == 3, "first tab at %d,%d", Rect(first)->x, Rect(first)->y);
    CHECK(Rect(second)->x == Rect(first)->x + Rect(first)->width + 1, "second tab at %d", Rect(second)->x);
    CHECK(first->core.x == 3 + 2 + 1 && first->core.y == 2 + tw->tab.tab_height + 3 + 1, "page at %d,%d",
          first->core.x, first->core.y);

    // The preferred size follows the largest page, and the widget got it.
    XtWidgetGeometry pref;
    XtQueryGeometry(tab, nullptr, &pref);
    CHECK(pref.width == 2 * (2 + 3 + 1) + 200 && pref.height == 2 * (2 + 3 + 1) + tw->tab.tab_height + 120,
          "preferred %dx%d, tab height %d", pref.width, pref.height, tw->tab.tab_height);
    CHECK(tab->core.width == pref.width && tab->core.height == pref.height, "size %dx%d", tab->core.width,
          tab->core.height);
    CHECK(first->core.width == 200 && first->core.height == 120, "page area given %dx%d", first->core.width,
          first->core.height);

    // The current tab is lifted: the row just above an unlifted tab's top
    // line is shadow over the current tab and background over the others.
    Pump(0.3);
    {
        int row = Rect(first)->y - tw->tab.lift - tw->manager.shadow_thickness / 2;
        int mid1 = Rect(first)->x + Rect(first)->width / 2, mid2 = Rect(second)->x + Rect(second)->width / 2;
        CHECK(tw->tab.lift >= 1, "lift %d", tw->tab.lift);
        CHECK(PixelAt(tab, mid1, row) == tw->manager.top_shadow_color, "current tab top %lx, shadow %lx",
              PixelAt(tab, mid1, row), tw->manager.top_shadow_color);
        CHECK(PixelAt(tab, mid2, row) == tab->core.background_pixel, "other tab top %lx",
              PixelAt(tab, mid2, row));
        CHECK(PixelAt(tab, mid2, Rect(second)->y) == tw->manager.top_shadow_color, "other tab's top line");
        CHECK(PixelAt(tab, tab->core.width / 2, tab->core.height - 3) == tw->manager.bottom_shadow_color,
              "frame bottom line %lx", PixelAt(tab, tab->core.width / 2, tab->core.height - 3));
        // Labels are drawn inside their tabs.
        for (Widget p : {first, second, third})
            CHECK(Inked(tab, Rect(p)->x + 3, Rect(p)->y + 3, Rect(p)->width - 6, Rect(p)->height - 4) > 5,
                  "no label on tab %s", XtName(p));
    }

    // A click on another tab switches once, with reason 2 and the label (the
    // widget name when there is no tabLabel).
    calls.clear();
    ClickTab(tab, second);
    CHECK(calls.size() == 1, "%zu calls after a click on second", calls.size());
    if (calls.size() == 1) {
        CHECK(calls[0].reason == 2 && calls[0].had_event && calls[0].event_type == ButtonPress,
              "reason %d event %d", calls[0].reason, calls[0].event_type);
        CHECK(calls[0].child == second && calls[0].label == "second", "child %p label '%s'",
              static_cast<void *>(calls[0].child), calls[0].label.c_str());
    }
    CHECK(XmTabGetTabWidget(tab) == second && XtIsManaged(second) && !XtIsManaged(first), "switched");
    CHECK(Viewable(second) && !Viewable(first), "second shows, first hidden");
    calls.clear();
    ClickTab(tab, third);
    CHECK(calls.size() == 1 && calls[0].label == "Gamma" && calls[0].child == third, "third: %zu '%s'",
          calls.size(), calls.empty() ? "" : calls[0].label.c_str());

    // The current tab, the gap right of the tabs and the page do nothing.
    calls.clear();
    ClickTab(tab, third);
    Click(tab, Rect(third)->x + Rect(third)->width + 20, Rect(third)->y + 3);
    Click(tab, tab->core.width / 2, tab->core.height / 2);
    Click(tab, 1, 1);
    CHECK(calls.empty() && XmTabGetTabWidget(tab) == third, "%zu calls from clicks off other tabs",
          calls.size());

    // XmTabSetTabWidget with and without notify; a stranger or the current
    // page changes nothing.
    calls.clear();
    XmTabSetTabWidget(tab, first, False);
    CHECK(calls.empty() && XmTabGetTabWidget(tab) == first && XtIsManaged(first) && !XtIsManaged(third),
          "set without notify");
    XmTabSetTabWidget(tab, second, True);
    CHECK(calls.size() == 1 && !calls[0].had_event && calls[0].reason == 2 && calls[0].label == "second",
          "set with notify: %zu", calls.size());
    calls.clear();
    XmTabSetTabWidget(tab, second, True);
    XmTabSetTabWidget(tab, shell, True);
    CHECK(calls.empty() && XmTabGetTabWidget(tab) == second, "set to current or a stranger");

    // A new label is copied, widens the tab and reaches the callback.
    {
        Dimension before = Rect(first)->width;
        XmString s = XmStringCreateLocalized(const_cast<char *>("A much longer label"));
        XtVaSetValues(first, XmNtabLabel, s, nullptr);
        XmStringFree(s);
        CHECK(Rect(first)->width > before, "label width %d -> %d", before, Rect(first)->width);
        calls.clear();
        XmTabSetTabWidget(tab, first, True);
        CHECK(calls.size() == 1 && calls[0].label == "A much longer label", "new label '%s'",
              calls.empty() ? "" : calls[0].label.c_str());
    }

    // Page geometry: within the page area granted, beyond it refused with
    // the area offered.
    Pump(0.2);
    {
        Dimension aw = tw->tab.area_width, ah = tw->tab.area_height;
        CHECK(aw == tab->core.width - 2 * (2 + 3 + 1) &&
                  ah == tab->core.height - 2 * (2 + 3 + 1) - tw->tab.tab_height,
              "area %dx%d", aw, ah);
        Dimension gw = 0, gh = 0;
        XtGeometryResult r = XtMakeResizeRequest(first, Dimension(aw + 40), Dimension(ah - 10), &gw, &gh);
        CHECK(r == XtGeometryAlmost && gw == aw && gh == ah - 10, "too wide: result %d offered %dx%d", r, gw,
              gh);
        CHECK(first->core.width == aw, "refused request changed the page to %d", first->core.width);
        r = XtMakeResizeRequest(first, Dimension(aw - 10), Dimension(ah - 10), &gw, &gh);
        CHECK(r == XtGeometryYes && first->core.width == aw - 10 && first->core.height == ah - 10,
              "smaller: result %d size %dx%d", r, first->core.width, first->core.height);
    }

    // A larger page makes the widget grow to hold it.
    Widget big = Page(tab, "big", "Big", 420, 260);
    Pump(0.3);
    XtQueryGeometry(tab, nullptr, &pref);
    CHECK(pref.width == 2 * (2 + 3 + 1) + 420 && pref.height == 2 * (2 + 3 + 1) + tw->tab.tab_height + 260,
          "preferred with the big page %dx%d", pref.width, pref.height);
    CHECK(tab->core.width == pref.width && tab->core.height == pref.height, "grown to %dx%d", tab->core.width,
          tab->core.height);
    CHECK(!XtIsManaged(big) && XmTabGetTabWidget(tab) == first, "a new page does not become current");

    // Resized from outside: the pages get the new page area; without
    // resizeChildren a page gets its preferred size, cut down to the area.
    {
        Dimension w = Dimension(tab->core.width + 60), h = Dimension(tab->core.height + 40);
        XtVaSetValues(shell, XmNwidth, w, XmNheight, h, nullptr);
        Pump(0.3);
        CHECK(tab->core.width == w && tab->core.height == h, "tab %dx%d in a %dx%d shell", tab->core.width,
              tab->core.height, w, h);
        CHECK(first->core.width == tw->tab.area_width && first->core.height == tw->tab.area_height &&
                  tw->tab.area_width == w - 12 && tw->tab.area_height == h - 12 - tw->tab.tab_height,
              "page %dx%d, area %dx%d", first->core.width, first->core.height, tw->tab.area_width,
              tw->tab.area_height);
        XtVaSetValues(tab, XmNresizeChildren, False, nullptr);
        XtResizeWidget(tab, Dimension(w - 100), Dimension(h - 60), 0);
        CHECK(first->core.width == 200 && first->core.height == 100, "a small page became %dx%d",
              first->core.width, first->core.height);
        CHECK(big->core.width == tw->tab.area_width && big->core.height == tw->tab.area_height,
              "a large page is %dx%d in an area of %dx%d", big->core.width, big->core.height,
              tw->tab.area_width, tw->tab.area_height);
        XtVaSetValues(tab, XmNresizeChildren, True, nullptr);
        Pump(0.3);
    }

    // Keyboard traversal reaches a text field inside the current page.
    {
        Widget text = XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, first, nullptr);
        Pump(0.3);
        XSetInputFocus(dpy, XtWindow(shell), RevertToParent, CurrentTime);
        Pump(0.2);
        CHECK(XmProcessTraversal(text, XmTRAVERSE_CURRENT) && XmGetFocusWidget(tab) == text, "focus is on %s",
              XmGetFocusWidget(tab) ? XtName(XmGetFocusWidget(tab)) : "nothing");
    }

    // Deleting the current page makes the first remaining page current.
    XmTabSetTabWidget(tab, third, False);
    XtDestroyWidget(third);
    Pump(0.3);
    CHECK(XmTabGetTabWidget(tab) == first && XtIsManaged(first), "after deleting the current page: %s",
          XmTabGetTabWidget(tab) ? XtName(XmTabGetTabWidget(tab)) : "none");
    CHECK(Viewable(first), "the new current page shows");
    XtDestroyWidget(shell);
    Pump(0.2);

    // Deleting the only page leaves none current and no tabs drawn.
    shell = NewShell();
    tab = NewTab(shell);
    Widget only = Page(tab, "only", "Only", 120, 60);
    Realize(shell);
    Pump(0.3);
    CHECK(Inked(tab, 0, 0, tab->core.width, 12) > 0, "the only tab is drawn");
    XtDestroyWidget(only);
    Pump(0.3);
    CHECK(XmTabGetTabWidget(tab) == nullptr, "a current page after deleting the only one");
    CHECK(Inked(tab, 0, 0, tab->core.width, tab->core.height) == 0, "something is drawn without pages");
    calls.clear();
    Click(tab, 10, 8);
    CHECK(calls.empty(), "a click without pages called back");
    XtDestroyWidget(shell);
    Pump(0.1);
}

// Create, use and destroy: labels set, changed and freed each round.
void Loop(int rounds) {
    for (int r = 0; r < rounds; r++) {
        Widget shell = NewShell();
        Widget tab = NewTab(shell);
        Widget pages[4];
        for (int i = 0; i < 4; i++) {
            char name[16], label[32];
            snprintf(name, sizeof name, "page%d", i);
            snprintf(label, sizeof label, "Label %d.%d", r, i);
            pages[i] = Page(tab, name, i == 2 ? nullptr : label, 50 + 10 * i, 40 + 5 * i);
        }
        XtRealizeWidget(shell);
        Pump(0.01);
        XmString s = XmStringCreateLocalized(const_cast<char *>("changed"));
        XtVaSetValues(pages[1], XmNtabLabel, s, nullptr);
        XtVaSetValues(pages[1], XmNtabLabel, s, nullptr);
        XmStringFree(s);
        for (int i = 3; i >= 0; i--)
            XmTabSetTabWidget(tab, pages[i], True);
        XtDestroyWidget(pages[0]);
        XtVaSetValues(tab, XmNshadowThickness, 3, XmNmarginHeight, 5, nullptr);
        XtDestroyWidget(shell);
        Pump(0.01);
    }
}

// ---- Other clients' windows -------------------------------------------------------

void Tree(Window w, int depth) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(dpy, w, &root, &parent, &kids, &n);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    printf("%d 0x%lx %d %d %d %d %d %u\n", depth, w, x, y, a.width, a.height, a.map_state == IsViewable, n);
    for (unsigned i = 0; i < n; i++)
        Tree(kids[i], depth + 1);
    if (kids) XFree(kids);
}

// The tabs of an XmTab window: the frame's top line is the first non-
// background pixel down the column near the right edge (right of every
// tab); just above it each tab shows its left edge in the top-shadow
// colour (the colour at the left margin) and its right edge in another.
int Tabs(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return 2;
    XImage *im = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!im) return 2;
    const unsigned long bg = XGetPixel(im, a.width - 1, 0); // the top right corner is never drawn
    int line = -1;
    for (int y = 0; y < a.height && line < 0; y++)
        if (XGetPixel(im, a.width - 6, y) != bg) line = y;
    int found = 0;
    if (line > 3) {
        const int row = line - 2;
        unsigned long top = bg;
        for (int x = 0; x < a.width / 4 && top == bg; x++)
            top = XGetPixel(im, x, row);
        int left = -1;
        for (int x = 0; x < a.width; x++) {
            unsigned long p = XGetPixel(im, x, row);
            bool is_top = p == top && top != bg;
            bool is_other = p != bg && p != top;
            if (is_top && left < 0) left = x;
            if (is_other && left >= 0) {
                int right = x;
                while (right + 1 < a.width && XGetPixel(im, right + 1, row) == p)
                    right++;
                printf("%d %d\n", left, right);
                found++;
                left = -1;
                x = right;
            }
        }
    }
    XDestroyImage(im);
    return found ? 0 : 1;
}

// A sound card's pace: every 10 ms what the rate allows since the start.
int Drain(const char *fifo, const char *out, long rate) {
    int in = open(fifo, O_RDWR | O_NONBLOCK);
    int to = open(out, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || to < 0 || rate <= 0) return 2;
    double start = Now();
    long long taken = 0;
    static char buffer[1 << 16];
    for (;;) {
        struct timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
        long long due = (long long)((Now() - start) * rate) - taken;
        while (due > 0) {
            ssize_t n = read(in, buffer, size_t(due < long(sizeof buffer) ? due : long(sizeof buffer)));
            if (n <= 0) break;
            if (write(to, buffer, size_t(n)) != n) return 2;
            taken += n;
            due -= n;
            if (n < 4096) break; // the pipe is empty for now
        }
        // Time without samples is not made up later: the card plays on.
        if (due > rate / 10) taken += due;
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 5 && strcmp(argv[1], "drain") == 0) return Drain(argv[2], argv[3], atol(argv[4]));
    if (argc < 2) {
        fprintf(stderr, "usage: %s check | loop N\n", argv[0]);
        return 2;
    }
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    int xargc = 1;
    dpy = XtOpenDisplay(app, nullptr, "tabtest", "TabTest", nullptr, 0, &xargc, argv);
    if (!dpy) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    if ((strcmp(argv[1], "tree") == 0 || strcmp(argv[1], "tabs") == 0) && argc > 2) {
        Window w = Window(strtoul(argv[2], nullptr, 0));
        if (strcmp(argv[1], "tabs") == 0) return Tabs(w);
        Tree(w, 0);
        return 0;
    }
    toplevel = XtVaAppCreateShell("tabtest", "TabTest", applicationShellWidgetClass, dpy, nullptr);
    if (strcmp(argv[1], "check") == 0) {
        Check();
    } else if (strcmp(argv[1], "loop") == 0 && argc > 2) {
        Loop(atoi(argv[2]));
        calls.clear();
    } else {
        fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    if (failures)
        printf("%d checks failed\n", failures);
    else
        printf("PASS\n");
    return failures ? 1 : 0;
}
