#pragma once

#include <QStringList>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class CatalogueStore;

namespace tooling {

// orvalin-catalogue check: the rules a catalogue keeps so that the reader shows
// every entry where it belongs and the address lookup finds the one meant.
class CatalogueCheck {
public:
    using Cell = std::optional<std::string>; // absent: null

    struct Content {
        struct Root {
            Cell name;
            bool hasSort = true;
        };
        struct Parent {
            Cell root, name;
        };
        struct Son {
            Cell root, parent, name, url;
        };
        std::vector<Root> roots;
        std::vector<Parent> parents;
        std::vector<Son> sons;
    };

    struct Finding {
        std::string table; // rootdata, parentdata or sondata
        int row;           // counted from 1 in stored order
        std::string text;  // the rule broken, with the names involved
    };

    // Names compare as the engine compares them, ignoring letter case:
    // - names are present and not empty, every root has a rootsort;
    // - root names are unique, parents unique within their root, son names
    //   unique across the whole table (the lookup searches by name alone);
    // - every parent stands under a root of rootdata, every son under a
    //   parent of parentdata;
    // - every sonurl is an absolute http or https address with a host;
    // - no root without parents and no parent without sons.
    // Findings come in table order (rootdata, parentdata, sondata), then by row.
    static std::vector<Finding> findings(const Content &content);

    // Every row of the three tables, through the store's connection.
    static Content read(CatalogueStore &store);

    static bool handles(const QString &command) { return command == QLatin1String("check"); }
    // check [-d FILE | DIR]; `arguments` as main receives them.
    static int run(const QStringList &arguments, std::ostream &out, std::ostream &err, bool outIsTerminal = false);
};

} // namespace tooling
