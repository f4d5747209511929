// An entry's description, which comes from archive files and so from the phone, read into
// fields and written back: what is not changed keeps every character, a field set is read back
// as set and leaves the rest alone, and any two-step secret text is parsed without harm.
#include "DescriptionFields.h"
#include "FuzzSupport.h"
#include "TotpSecret.h"

#include <cstddef>
#include <cstdint>

namespace {
const DescriptionFields::Field fields[] = {DescriptionFields::Username, DescriptionFields::Url,
                                           DescriptionFields::TwoStepSecret};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString description = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    DescriptionFields read(description);
    for (const DescriptionFields::Field field : fields)
        read.setValue(field, read.value(field));
    read.setRest(read.rest());
    FuzzSupport::require(read.text() == description, "an unchanged description keeps its text");

    const TotpSecret secret = TotpSecret::parse(read.value(DescriptionFields::TwoStepSecret));
    FuzzSupport::require(secret.isValid() == !secret.codeAt(59).isEmpty(),
                         "a valid secret has codes, an invalid one none");

    for (const DescriptionFields::Field field : fields) {
        DescriptionFields changed(description);
        changed.setValue(field, QStringLiteral("x"));
        const DescriptionFields again(changed.text());
        FuzzSupport::require(again.value(field) == QStringLiteral("x"), "a field set reads back");
        FuzzSupport::require(again.rest() == read.rest(), "a field set leaves the rest alone");
    }
    return 0;
}
