#pragma once
// Where a pointer event happened over a widget, as finely as the screen
// tells it. On a screen drawn at a scale above 1 a control pixel covers
// several pixels of the screen; some window systems hand the program the
// pointer only in whole control pixels (X11 through Qt 6.4), so that every
// other screen pixel could not be pointed at. There the window system's own
// record of each pointer event, which carries the screen's pixels, is kept
// as the events arrive, and an event takes its fraction from its own record:
// never from where the pointer is by the time the event is handled, which
// for a quick hand or a busy machine is somewhere else.

#include <QPointF>

class QMouseEvent;
class QWidget;

// Starts keeping the window system's records of the pointer events, once;
// nothing where the window system gives fractions itself or keeps none.
// A widget that wants fine positions calls it as it is made.
void KeepPointerEventRecords();

// The position of Event (a press, move or release over Widget) in Widget's
// logical pixels, with the fraction the screen's pixels give: the event's
// own position where it has a fraction, the screen is not scaled or no
// record of the event was kept.
QPointF PrecisePointerPosition(const QWidget& widget, const QMouseEvent& event);
