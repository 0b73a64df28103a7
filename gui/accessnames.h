#pragma once
// Names for assistive technology: a control that a label describes is tied to it (the label's
// buddy, which a screen reader follows as the "labelled by" relation) and named by its text, so
// that a screen reader says "Pitanje" rather than "text" for the first of eight boxes.
class QLabel;
class QWidget;

namespace accessible {

// Ties control to label and names it by the label's text without its closing colon.
void labelControl(QLabel* label, QWidget* control);

} // namespace accessible
