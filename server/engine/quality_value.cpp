/*
 * Finds the first q parameter among semicolon-separated parameters and reads it as a number from 0
 * to 1 with at most three decimals.
 */
#include "server/engine/quality_value.h"

#include "support/text.h"

double QualityOf(std::string_view parameters)
{
    while (!parameters.empty()) {
        size_t end = parameters.find(';');
        std::string_view parameter = TrimView(parameters.substr(0, end));
        parameters = end == std::string_view::npos ? std::string_view() : parameters.substr(end + 1);
        if (parameter.size() < 2 || AsciiLower(parameter[0]) != 'q' || parameter[1] != '=')
            continue;
        std::string_view number = parameter.substr(2);
        // A bad q value ends the search at 0 rather than falling back to 1: "0.1234" (six
        // characters) and "2" both give 0.
        if (number.empty() || number.size() > 5 || (number[0] != '0' && number[0] != '1'))
            return 0;
        double quality = number[0] - '0';
        if (number.size() > 1) {
            if (number[1] != '.')
                return 0;
            double scale = 0.1;
            for (char digit : number.substr(2)) {
                if (digit < '0' || digit > '9')
                    return 0;
                quality += (digit - '0') * scale;
                scale /= 10;
            }
        }
        // Example: "1.5" passes the digit checks, reads as 1.5 and gives 0 here.
        return quality <= 1 ? quality : 0;
    }
    return 1;
}
