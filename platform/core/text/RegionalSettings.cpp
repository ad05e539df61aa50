/*
 * Builds ready-made regional settings for two locales as plain values, without asking the system.
 */
#include "platform/core/text/RegionalSettings.h"

namespace vek {

RegionalSettings RegionalSettings::englishUnitedStates()
{
    // The member defaults in the header are the United States values, so changing a default
    // changes this result too.
    return RegionalSettings{};
}

RegionalSettings RegionalSettings::portugueseBrazil()
{
    // Every present member is overwritten below; one added later would keep its English default
    // until set here.
    RegionalSettings settings;
    settings.decimalSeparator = ',';
    settings.thousandSeparator = '.';
    settings.dateSeparator = '/';
    settings.timeSeparator = ':';
    settings.shortDateFormat = "dd/MM/yyyy";
    settings.longTimeFormat = "HH:mm:ss";
    settings.timeAMString = "";
    settings.timePMString = "";
    settings.shortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun",
                                "jul", "ago", "set", "out", "nov", "dez"};
    settings.longMonthNames = {"janeiro", "fevereiro", "mar\xE7o", "abril",
                               "maio", "junho", "julho", "agosto",
                               "setembro", "outubro", "novembro", "dezembro"};
    // The literal is split because a hexadecimal escape swallows every hex digit after it, and b
    // is one.
    settings.shortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "s\xE1" "b"};
    settings.longDayNames = {"domingo", "segunda-feira", "ter\xE7" "a-feira", "quarta-feira",
                             "quinta-feira", "sexta-feira", "s\xE1" "bado"};
    return settings;
}

} // namespace vek
