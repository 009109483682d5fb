// Closing a descriptor on a thread of its own.
//
// When the last reference to a replaced file goes, the file system frees its blocks; mounted
// with online discard it also waits for the device to forget them, tens of milliseconds for a
// large file. Holding the replaced file open across the rename and closing it here keeps that
// wait off the thread that is writing the next file.
#pragma once

namespace psdkvx {

// Closes fd soon, on a background thread (at once, here, if no thread can be started).
// Descriptors still waiting when the program ends are closed by the system.
void CloseInBackground(int fd);

} // namespace psdkvx
