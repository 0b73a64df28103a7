#pragma once
// How the windows look, written once: the colours, the Tahoma font and its registration, the
// allowance for a window frame that Qt does not count, the height of a combo box's items and the
// names of the question dialog's eight text boxes. The levels' captions are named with the other
// names of levels, in core/limits.h.
#include "core/limits.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <array>

class QComboBox;

namespace style {

// The colour of the main window, its list and the question dialog (TColor 15461355).
inline const QColor WindowColor{235, 235, 235};
inline const QColor Navy{0, 0, 128};
inline const QColor Red{255, 0, 0};
inline const QColor White{255, 255, 255};
inline const QColor Blue{0, 0, 255};
// The about box's background (TColor 4196352).
inline const QColor AboutBackground{0, 8, 64};

// Qt sizes a window without its frame; these stand for the border and caption of a sizeable
// window, so that an outer size given for the whole window is client + frame.
inline constexpr int FrameWidth = 8;
inline constexpr int FrameHeight = 27;

// The items of a combo box's list are 13 pixels high, as a Windows combo box gives them with the
// window's 8-point Tahoma.
inline constexpr int ListItemHeight = 13;
void useListItemHeight(QComboBox* box);

// Makes "Tahoma" available: Debian ships a metric-compatible one with wine's fonts that
// fontconfig does not list; it is registered from there when needed.
void registerTahoma();

// Tahoma at a character height in pixels (a Font.Height of -pixels).
QFont tahomaFont(int pixelHeight, bool bold = false, bool italic = false);

// The caption of a level 1..4 (core/limits.h) as the window's widgets take it.
inline QString levelCaption(int level) {
    return QString::fromLatin1(::levelCaption(level));
}

// The question dialog's eight text boxes, in the order of the question's first eight fields
// (question, answer, wrong answers 1 to 6), by their object names.
inline constexpr std::array<const char*, 8> QuestionBoxNames = {
    "txtPitanje", "txtOdgovor", "txtN1", "txtN2", "txtN3", "txtN4", "txtN5", "txtN6"};

} // namespace style
