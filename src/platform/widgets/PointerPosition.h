#pragma once
// Where the pointer is over a widget, as finely as the screen tells it. On
// a screen drawn at a scale above 1 a control pixel covers several pixels of
// the screen; some window systems report the pointer only in whole control
// pixels, so that every other screen pixel cannot be pointed at. There the
// window system is asked for the pointer in the screen's own pixels.

#include <QPointF>

class QWidget;

// The position of the pointer event at Reported (Widget's logical pixels,
// as the event gives it), with the fraction the screen's pixels give. Where
// the window system already reports fractions, or the screen is not scaled,
// or the pointer has moved on from the event's place, Reported itself.
QPointF PrecisePointerPosition(const QWidget& widget, QPointF reported);
