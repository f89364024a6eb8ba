// The archive-part catalogue compiled into the program: ten parts per edition.
#include "game_res_catalogue.h"

namespace kelvoy {

// The table is a function-local static, built on the first call and shared by later ones; the
// language makes that first construction happen once even when several threads call together.
// Callers get a const reference that stays valid until the program's static objects are destroyed.
const GameResCatalogue &GameResCatalogue::Compiled()
{
    // Two editions, each with its volumes in order from .001 to .010. An entry holds the file
    // name, the exact size in bytes and the digest as 32 upper-case hex digits, that is 16 bytes.
    // The first nine volumes share one size and the last holds the remainder: for the first
    // edition 9 * 5384437760 + 5375110635 = 53835050475 bytes. One volume is already beyond the
    // range of a 32-bit integer, hence Q_INT64_C. Name, size and digest describe the same file, so
    // they have to be changed together.
    static const GameResCatalogue catalogue = {
        {
            {QStringLiteral("tamsbrook_1.0.0_V.zip.001"), Q_INT64_C(5384437760),
             QStringLiteral("A5ED96B4DC2AD834F9D1A8D8906E7DAD")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.002"), Q_INT64_C(5384437760),
             QStringLiteral("4E3ADFB4153D77A333DA4D1526F7A9AA")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.003"), Q_INT64_C(5384437760),
             QStringLiteral("CA8D2486480BFC7B7ACCBE0C1E83A577")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.004"), Q_INT64_C(5384437760),
             QStringLiteral("418789DD6350B4E9D9EF4BDEB8BBB256")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.005"), Q_INT64_C(5384437760),
             QStringLiteral("E3ED735C36BDF4E0A4A2232CEB5D5380")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.006"), Q_INT64_C(5384437760),
             QStringLiteral("8ABE0F5627715BE97F1BCE568E1E887C")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.007"), Q_INT64_C(5384437760),
             QStringLiteral("8EE987C36446474B58C1631C946A524B")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.008"), Q_INT64_C(5384437760),
             QStringLiteral("5362613069CCE8C65D27BD61EE242C6F")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.009"), Q_INT64_C(5384437760),
             QStringLiteral("A58C80D57D63440C395FEC13547B4F85")},
            {QStringLiteral("tamsbrook_1.0.0_V.zip.010"), Q_INT64_C(5375110635),
             QStringLiteral("CD43538CC26893F654EB687BEF510DA1")},
        },
        {
            {QStringLiteral("Quenmarch_1.0.0_V.zip.001"), Q_INT64_C(5384437760),
             QStringLiteral("E911D956F4815EC0D0448B6AD879DC38")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.002"), Q_INT64_C(5384437760),
             QStringLiteral("F3002B7DA8ECA7AA9925B3FDFCDEDEDB")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.003"), Q_INT64_C(5384437760),
             QStringLiteral("D7F1CA2613E0BE5A4511CAC9A8A32574")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.004"), Q_INT64_C(5384437760),
             QStringLiteral("DFCCCE3BA53AB88AACF7385A6D10B61C")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.005"), Q_INT64_C(5384437760),
             QStringLiteral("0C5D6A79C43C42F32572FB9102539263")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.006"), Q_INT64_C(5384437760),
             QStringLiteral("C9FE67B1DAF77D42CB9459579F2530C5")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.007"), Q_INT64_C(5384437760),
             QStringLiteral("13C72C443D39A697351E89C1821C2BA1")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.008"), Q_INT64_C(5384437760),
             QStringLiteral("6BA80D061163B13C3B7CAE11DADF5A04")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.009"), Q_INT64_C(5384437760),
             QStringLiteral("189086943581F7264EA86B3A4A3F1655")},
            {QStringLiteral("Quenmarch_1.0.0_V.zip.010"), Q_INT64_C(5375139728),
             QStringLiteral("8191BB0F8EEAB920E9E4A25A6CF434F6")},
        },
    };
    // Returned by reference, so the strings are not copied on a call.
    return catalogue;
}

} // namespace kelvoy
