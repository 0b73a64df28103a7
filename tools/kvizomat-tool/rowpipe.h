#pragma once
// The rows of an input read on a second thread while the rows already read are taken on the
// calling one: a reader (a CSV's or a workbook's) parses and hands its rows and its problems on,
// and they reach the caller's sinks in the same order, a batch at a time, as if the reader had
// called them itself. Reading a CSV and making questions of its rows each took about half of an
// import; side by side, the import takes the longer of the two. A batch ends at a thousand rows or
// a quarter of a megabyte of cells, and the reader waits while a batch is ready and not taken yet,
// so what is held beside the reader's own is a few batches, however large the input. The rows
// taken go back to the reader with the room of their cells, so that a row read allocates nothing
// once rows like it have been.
#include "sheet.h"

#include <QtGlobal>

#include <functional>
#include <string>

// A reader: reads the whole input, handing every row to the first sink and every problem to the
// second, and returns whether it could; error says why not. position tells, on the reader's
// thread, how far it has read (the device's position), for the progress shown.
using RowReader =
    std::function<bool(const RowSink& rows, const ProblemSink& problems, std::string& error)>;

// Runs read on a second thread, giving its rows to rows and its problems to problems on this
// one, in order; progress hears how far the reader had read at each batch (from position, on the
// reader's thread). A sink that returns false stops the reading, as it would the reader's own.
// Where no thread can be started, read runs here, its sinks the caller's. Returns what read did.
bool readBeside(const RowReader& read, const std::function<qint64()>& position, const RowSink& rows,
                const ProblemSink& problems, const std::function<void(qint64)>& progress,
                std::string& error);
