// Feeds arbitrary bytes to the measurement reader, decoded as the program
// decodes a file's bytes (invalid UTF-8 included). Whatever the input,
// reading must not crash; a refused text leaves the measurement as it was,
// and a taken one holds rising, finite frequencies with a phase each.
#include "measure/Measurement.h"
#include "model/PresetText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = decodePresetBytes (data, size);
    Measurement m;
    m.hz = { 7.0 };
    const auto error = readMeasurement (text, m);
    if (error.isNotEmpty())
    {
        if (m.hz.size() != 1 || m.hz[0] != 7.0 || ! error.startsWith ("line "))
            std::abort(); // a refusal changed the measurement or named no line
        return 0;
    }
    if (m.hz.size() < 10 || m.db.size() != m.hz.size() || m.degrees.size() != m.hz.size())
        std::abort();
    for (size_t i = 0; i < m.hz.size(); ++i)
        if (! std::isfinite (m.hz[i]) || ! std::isfinite (m.db[i]) || ! std::isfinite (m.degrees[i])
            || (i > 0 && m.hz[i] <= m.hz[i - 1]))
            std::abort();
    return 0;
}
