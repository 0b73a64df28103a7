#pragma once
// The program's three forms, created at start-up in this order and alive until it ends.
class TfrmMain;
class TfrmNewEdit;
class TfrmAbout;

extern TfrmMain* frmMain;
extern TfrmNewEdit* frmNewEdit;
extern TfrmAbout* frmAbout;
