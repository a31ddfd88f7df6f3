#include "imports/market/riskparamfile.h"

#include <QIODevice>
#include <QXmlStreamReader>
#include <string>

#include "core/progress.h"
#include "core/ui/importwindowlogic.h"

namespace riskparam {

namespace {

const QString kPriceRow = QStringLiteral("C");
const QString kShortOptionRow = QStringLiteral("S");
const QString kFutures = QStringLiteral("FUT");
const QString kOptions = QStringLiteral("OPT");
const QString kPut = QStringLiteral("P");

// Walks the document the way the rows are built: a reader method per element of the layout,
// each consuming its element up to and including the end tag. State that carries from one
// element to the next (the exchange code, the current product, the current future, series and
// option, the short-option-minimum rate) lives in the walker, as the layout's order requires.
class Walker {
public:
    Walker(QIODevice& file, Progress& progress, ReadResult& out)
        : xml_(&file), progress_(progress), out_(out) {
        xml_.setNamespaceProcessing(false);
    }

    void run() {
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::DTD) {
                xml_.raiseError(
                    QStringLiteral("The file declares a document type; risk parameter files have none."));
                break;
            }
            if (token == QXmlStreamReader::StartElement) {
                walkRoot();
                // Anything after the root element is still read, so a damaged tail is reported.
            }
        }
        if (xml_.hasError() && !out_.cancelled) {
            out_.error = xml_.errorString();
            out_.errorLine = xml_.lineNumber();
        }
    }

private:
    bool is(QStringView name) const { return xml_.name() == name; }

    // Every child element of the current one in turn, handed to visit(); leaves the reader on the
    // current element's end tag.
    template <class Visit>
    void children(Visit visit) {
        while (xml_.readNextStartElement()) visit();
    }

    void skip() { xml_.skipCurrentElement(); }

    // The text of the current element (its own and its descendants' character data); leaves
    // the reader on its end tag. The view stays valid until the next call.
    QStringView text() {
        text_.clear();
        int depth = 1;
        while (depth > 0 && !xml_.atEnd()) {
            switch (xml_.readNext()) {
                case QXmlStreamReader::Characters: {
                    const QStringView chunk = xml_.text();
                    text_.append(reinterpret_cast<const char16_t*>(chunk.utf16()),
                                 static_cast<std::size_t>(chunk.size()));
                    break;
                }
                case QXmlStreamReader::StartElement:
                    ++depth;
                    break;
                case QXmlStreamReader::EndElement:
                    --depth;
                    break;
                default:
                    break;
            }
        }
        return QStringView(text_.data(), static_cast<qsizetype>(text_.size()));
    }
    // Sets `target` to the current element's text; the same text as before keeps its string, so
    // the rows of one product share their symbol.
    void readText(QString& target) {
        const QStringView value = text();
        if (target != value) target = value.toString();
    }
    double number() { return importkit::leadingNumber(text()); }

    QDate settlementDate() {
        const QStringView value = text();
        const std::optional<QDate> date = parseSettlementDate(value);
        if (!date) {
            xml_.raiseError(
                QStringLiteral("The settlement date \"%1\" is not a date.").arg(value.toString()));
            return {};
        }
        return *date;
    }

    void walkRoot() {
        children([&] {
            if (is(u"pointInTime"))
                children([&] {
                    if (is(u"clearingOrg"))
                        walkClearingOrg();
                    else
                        skip();
                });
            else
                skip();
        });
    }

    void walkClearingOrg() {
        children([&] {
            if (is(u"exchange"))
                walkExchange();
            else if (is(u"ccDef"))
                walkCcDef();
            else
                skip();
        });
    }

    void walkExchange() {
        children([&] {
            if (is(u"exch"))
                readText(exchangeCode_);
            else if (is(u"phyPf"))
                walkPhyPf();
            else if (is(u"futPf"))
                walkFutPf();
            else if (is(u"oopPf"))
                walkOopPf();
            else
                skip();
        });
    }

    // The product's underlying: its exchange and symbol.
    void walkUndPf() {
        children([&] {
            if (is(u"exch"))
                readText(productExchange_);
            else if (is(u"pfCode"))
                readText(productSymbol_);
            else
                skip();
        });
    }

    // Sixteen scenario values; with `delta`, the ra's own delta too.
    void walkRiskArray(std::array<double, 16>& values, double* delta) {
        values.fill(0.0);
        int count = 0;
        children([&] {
            if (is(u"a")) {
                const double value = number();
                if (count < 16) values[static_cast<std::size_t>(count)] = value;
                ++count;
            } else if (delta != nullptr && is(u"d")) {
                *delta = number();
            } else {
                skip();
            }
        });
        if (count != 16 && !xml_.hasError())
            xml_.raiseError(
                QStringLiteral("A risk array holds %1 scenario values instead of 16.").arg(count));
    }

    void walkPhyPf() {
        children([&] {
            if (is(u"pfCode")) {
                readText(underlyingSymbol_);
            } else if (is(u"phy")) {
                children([&] {
                    if (is(u"p")) {
                        underlyingPrice_ = number();
                    } else if (is(u"ra")) {
                        Row& row = add(exchangeCode_, kPriceRow, underlyingSymbol_, kOptions);
                        double delta = 0;
                        walkRiskArray(row.risk, &delta);
                        row.price = underlyingPrice_;
                        row.delta = delta;
                        row.strike = 0.0;
                        counted(row);
                    } else {
                        skip();
                    }
                });
            } else {
                skip();
            }
        });
    }

    void walkFutPf() {
        children([&] {
            if (is(u"undPf")) {
                walkUndPf();
            } else if (is(u"fut")) {
                children([&] {
                    if (is(u"p")) {
                        futurePrice_ = number();
                    } else if (is(u"setlDate")) {
                        futureExpiry_ = settlementDate();
                        Row& row = add(productExchange_, kPriceRow, productSymbol_, kFutures);
                        row.expiry = futureExpiry_;
                        row.price = futurePrice_;
                        row.delta = 1.0;
                        row.strike = 0.0;
                        counted(row);
                    } else if (is(u"ra")) {
                        Row& row = add(productExchange_, QString(), productSymbol_, kFutures);
                        walkRiskArray(row.risk, nullptr);
                        row.expiry = futureExpiry_;
                        row.delta = 1.0;
                        row.strike = 0.0;
                        counted(row);
                    } else {
                        skip();
                    }
                });
            } else {
                skip();
            }
        });
    }

    void walkOopPf() {
        children([&] {
            if (is(u"undPf")) {
                walkUndPf();
                optionWritten_ = false;
            } else if (is(u"series")) {
                children([&] {
                    if (is(u"setlDate"))
                        seriesExpiry_ = settlementDate();
                    else if (is(u"opt"))
                        walkOption();
                    else
                        skip();
                });
            } else {
                skip();
            }
        });
    }

    void walkOption() {
        children([&] {
            if (is(u"o")) {
                readText(optionType_);
            } else if (is(u"k")) {
                optionStrike_ = number();
            } else if (is(u"p")) {
                optionPrice_ = number();
            } else if (is(u"d")) {
                optionDelta_ = number();
            } else if (is(u"ra")) {
                // The first option row of a product is its price row; the later ones are risk rows.
                Row& row =
                    add(productExchange_, optionWritten_ ? QString() : kPriceRow, productSymbol_, kOptions);
                walkRiskArray(row.risk, nullptr);
                row.expiry = seriesExpiry_;
                row.price = optionPrice_;
                row.delta = optionDelta_;
                row.strike = optionStrike_;
                row.callPut = optionType_;
                optionWritten_ = true;
                counted(row);
            } else {
                skip();
            }
        });
    }

    void walkCcDef() {
        spreadWritten_ = false;
        children([&] {
            if (is(u"cc")) {
                readText(combinedSymbol_);
            } else if (is(u"somTiers")) {
                shortOptionRate_ = 0;
                children([&] {
                    if (!is(u"tier")) return skip();
                    children([&] {
                        if (!is(u"rate")) return skip();
                        children([&] {
                            if (is(u"val"))
                                shortOptionRate_ = number();
                            else
                                skip();
                        });
                    });
                });
                shortOptionRateZero_ = shortOptionRate_ == 0;
                if (!shortOptionRateZero_) {
                    Row& row = add(exchangeCode_, kShortOptionRow, combinedSymbol_, kOptions);
                    row.spread = shortOptionRate_;
                    row.callPut = kPut;
                    counted(row);
                }
            } else if (is(u"dSpread")) {
                children([&] {
                    if (!is(u"rate")) return skip();
                    double rate = 0;
                    children([&] {
                        if (is(u"val"))
                            rate = number();
                        else
                            skip();
                    });
                    // Every rate counts; only the first of the ccDef gives a row.
                    ++out_.records;
                    if (!spreadWritten_) {
                        Row& row = add(exchangeCode_, shortOptionRateZero_ ? kShortOptionRow : QString(),
                                       combinedSymbol_, kOptions);
                        row.spread = rate;
                        row.delta = 0.0;
                        row.strike = 0.0;
                        row.callPut = kPut;
                        row.line = xml_.lineNumber();
                        spreadWritten_ = true;
                    }
                    report();
                });
            } else {
                skip();
            }
        });
    }

    Row& add(const QString& exchange, const QString& instrumentType, const QString& symbol,
             const QString& indexType) {
        Row& row = out_.rows.emplace_back();
        row.exchange = exchange;
        row.instrumentType = instrumentType;
        row.symbol = symbol;
        row.indexType = indexType;
        return row;
    }

    // A row that the counter counts, once it is complete.
    void counted(Row& row) {
        row.line = xml_.lineNumber();
        ++out_.records;
        report();
    }

    void report() {
        if ((out_.records & 0xFF) != 0) return;
        progress_.setValue(out_.records);
        if (progress_.isCancelled()) {
            out_.cancelled = true;
            xml_.raiseError(QStringLiteral("Cancelled."));
        }
    }

    QXmlStreamReader xml_;
    Progress& progress_;
    ReadResult& out_;
    std::u16string text_;

    QString exchangeCode_;
    QString productExchange_;
    QString productSymbol_;
    QString underlyingSymbol_;
    double underlyingPrice_ = 0;
    double futurePrice_ = 0;
    QDate futureExpiry_;
    QDate seriesExpiry_;
    QString optionType_;
    double optionStrike_ = 0;
    double optionPrice_ = 0;
    double optionDelta_ = 0;
    bool optionWritten_ = false;
    QString combinedSymbol_;
    double shortOptionRate_ = 0;
    bool shortOptionRateZero_ = false;
    bool spreadWritten_ = false;
};

}  // namespace

ReadResult readRiskParamFile(QIODevice& file, Progress& progress) {
    ReadResult result;
    // A day's file has a row for about every 400 bytes; room for all of them at once spares
    // the copies (and, on a large file, the fresh memory) of a growing vector.
    if (!file.isSequential()) result.rows.reserve(static_cast<std::size_t>(file.size() / 350));
    Walker(file, progress, result).run();
    if (!result.ok()) result.rows.clear();
    return result;
}

std::optional<QDate> parseSettlementDate(QStringView text) {
    const QStringView value = text.trimmed();
    if (value.isEmpty()) return QDate();
    int parts[3] = {0, 0, 0};
    const auto digits = [](QStringView s, int* out) {
        if (s.isEmpty()) return false;
        int n = 0;
        for (const QChar c : s) {
            if (c < u'0' || c > u'9') return false;
            n = n * 10 + (c.unicode() - u'0');
        }
        *out = n;
        return true;
    };
    if (!value.contains(u'-')) {
        if (value.size() != 8 || !digits(value.mid(0, 4), &parts[0]) || !digits(value.mid(4, 2), &parts[1]) ||
            !digits(value.mid(6, 2), &parts[2]))
            return std::nullopt;
    } else {
        const QList<QStringView> fields = value.split(u'-');
        if (fields.size() != 3 || fields[0].size() != 4 || fields[1].size() > 2 || fields[2].size() > 2)
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            if (!digits(fields[i], &parts[i])) return std::nullopt;
    }
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid()) return std::nullopt;
    return date;
}

}  // namespace riskparam
