#pragma once
// What a copy from the views puts on the clipboard, for received bytes
// [begin, end): the hex view's "XX " per byte, or the text view's characters
// (line breaks as received, the zero byte as its placeholder), as UTF-8. With
// frames, each frame starts a line, with its time and gap when timestamps are
// on. Both stop early, with part of the text, once `stop` is requested.

#include <QByteArray>
#include <stop_token>

#include "received/receivedbytes.h"
#include "views/viewsettings.h"

QByteArray HexSelectionText(const ReceivedBytes& bytes, size_t begin, size_t end,
                            const ViewSettings& settings, std::stop_token stop = {});
QByteArray TextSelectionText(const ReceivedBytes& bytes, size_t begin, size_t end,
                             const ViewSettings& settings, std::stop_token stop = {});
