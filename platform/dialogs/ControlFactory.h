#pragma once

#include <QRect>
#include <QString>

#include "platform/dialogs/Controls.h"

class QGroupBox;
class QWidget;

namespace orvalo {

// Makers of the designed controls: each creates its control in `parent` at its
// designed place and size (pixels, relative to the parent), names it with the
// designer's name and gives it our look. The caption is plain text.

TButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                    const QRect& geometry);
TRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry);
// A group box drawn etched (see EtchedGroupBoxStyle), so that the designed layout's
// captions and lines stand where the layout puts them.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption,
                     const QRect& geometry);

// Whether a label keeps its caption on one line or wraps it at word boundaries
// within its box, top-left aligned and without margins.
enum class LabelWrap { SingleLine, Words };

// With LabelSizing::ToText only the geometry's top-left corner counts.
TLabel* MakeLabel(QWidget* parent, const char* name, LabelSizing sizing, LabelWrap wrap,
                  const QString& caption, const QRect& geometry);

// A horizontal scroll bar with its hint; bounds and position are set by the caller.
TScrollBar* MakeScrollBar(QWidget* parent, const char* name, const QString& hint,
                          const QRect& geometry);

TListBox* MakeList(QWidget* parent, const char* name, const QRect& geometry);

}  // namespace orvalo
