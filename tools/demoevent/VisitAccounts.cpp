/*
 * Builds one visitor record and uses it as the answer to both a login and a badge, beside a
 * shorter record for a second badge driver.
 */
#include "tools/demoevent/VisitAccounts.h"

namespace demoevent {

using fnd::Value;

Value accountsFile(std::int64_t firstDay) {
    // 86400 seconds are a day, so the record dates from the day before the given first day.
    auto visitor = Value::dictionary({{"tsu_timestamp", firstDay - 86400},
                                      {"tsu_firstname", "Camille"},
                                      {"tsu_lastname", "Moreau"},
                                      {"tsu_email", "camille.moreau@demo.sarvik.example"},
                                      {"tsu_tel", "+33 4 72 00 10 42"},
                                      {"tsu_func", "Buyer"},
                                      {"tsu_org", "Atelier Moreau"},
                                      {"tsu_url", "https://atelier-moreau.demo.sarvik.example/"},
                                      {"tsu_ebadge", "1042"},
                                      {"tsu_bookmark", Value::dictionary({{"exhibitors", "2,5,9"}, {"products", "3"}})}});
    // Holds the name, organisation and badge number, without the contact data and bookmarks of the
    // full record.
    auto xing = Value::dictionary({{"tsu_firstname", "Camille"},
                                   {"tsu_lastname", "Moreau"},
                                   {"tsu_org", "Atelier Moreau"},
                                   {"tsu_ebadge", "1042"}});
    // Badge 1042 stands under both drivers with different answers, so the number alone does not
    // pick out an entry.
    return Value::dictionary({
        {"logins", Value::array({Value::dictionary(
                       {{"driver", "bookmark_tarn"}, {"login", "visitor"}, {"password", "demo"}, {"user", visitor}})})},
        {"badges", Value::array({Value::dictionary({{"driver", "badgev"}, {"badge", "1042"}, {"answer", visitor}}),
                                 Value::dictionary({{"driver", "xing"}, {"badge", "1042"}, {"answer", xing}})})},
    });
}

} // namespace demoevent
