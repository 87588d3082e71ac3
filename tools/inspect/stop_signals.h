#pragma once

namespace harlix::inspect {

// Blocks SIGTERM and SIGINT for the whole process and gives a non-blocking descriptor that reads
// them, or -1. Call before any thread exists, so that only the descriptor sees them.
int stopSignalDescriptor();

}  // namespace harlix::inspect
