#include "formatting/property_emission.h"

namespace tarn {

// Formatting tokens are not written yet.
void emitParaProperties(ReaderContext&) {}
void emitCharProperties(ReaderContext&) {}
void snapshotParaRun(ReaderContext&) {}
void snapshotCharRun(ReaderContext&) {}

}  // namespace tarn
