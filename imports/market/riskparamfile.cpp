#include "imports/market/riskparamfile.h"

#include <expat.h>

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"
#include "core/base/progress.h"
#include "core/dates.h"
#include "imports/market/riskparamstore.h"

using core::Decimal;
using core::Progress;

namespace market::riskparam {

namespace {

const QString kPriceRow = QStringLiteral("C");
const QString kShortOptionRow = QStringLiteral("S");
const QString kFutures = QStringLiteral("FUT");
const QString kOptions = QStringLiteral("OPT");
const QString kPut = QStringLiteral("P");

// The file is handed to the parser a chunk at a time, so memory stays small whatever its size.
constexpr int kChunk = 1 << 20;

// Where an element stands in the layout. Each open element has one; a child's place follows
// from its parent's place and its own name (Layout::child), so only the elements the rows need
// are looked at and everything else is skipped with its whole content.
enum class Place {
    Document,  // outside the root element
    Root,
    PointInTime,
    ClearingOrg,
    Exchange,
    ExchangeCode,  // exchange/exch
    PhyPf,
    PhySymbol,  // phyPf/pfCode
    Phy,
    PhyPrice,  // phy/p
    PhyRa,
    PhyRaDelta,  // phy/ra/d
    Scenario,    // ra/a, in any risk array
    FutPf,
    UndPf,  // futPf/undPf or oopPf/undPf: the product's underlying
    UndExchange,
    UndSymbol,
    Fut,
    FutPrice,
    FutSettlement,
    FutRa,
    OopPf,
    Series,
    SeriesSettlement,
    Opt,
    OptType,
    OptStrike,
    OptPrice,
    OptDelta,
    OptRa,
    CcDef,
    CcSymbol,  // ccDef/cc
    SomTiers,
    Tier,
    TierRate,
    TierRateValue,
    DSpread,
    SpreadRate,
    SpreadRateValue,
    Text,  // an element inside a text element: its text is part of its parent's
    Skip,  // an element outside the layout, and everything in it
};

// Elements whose value is their text (their own and their descendants' character data).
bool isTextElement(Place place) {
    switch (place) {
        case Place::ExchangeCode:
        case Place::PhySymbol:
        case Place::PhyPrice:
        case Place::PhyRaDelta:
        case Place::Scenario:
        case Place::UndExchange:
        case Place::UndSymbol:
        case Place::FutPrice:
        case Place::FutSettlement:
        case Place::SeriesSettlement:
        case Place::OptType:
        case Place::OptStrike:
        case Place::OptPrice:
        case Place::OptDelta:
        case Place::CcSymbol:
        case Place::TierRateValue:
        case Place::SpreadRateValue:
        case Place::Text:
            return true;
        default:
            return false;
    }
}

// The place of an element named `name` inside an element at `parent`. Names are compared
// exactly, case included.
Place child(Place parent, std::string_view name) {
    switch (parent) {
        case Place::Document:
            return Place::Root;
        case Place::Root:
            return name == "pointInTime" ? Place::PointInTime : Place::Skip;
        case Place::PointInTime:
            return name == "clearingOrg" ? Place::ClearingOrg : Place::Skip;
        case Place::ClearingOrg:
            if (name == "exchange") return Place::Exchange;
            if (name == "ccDef") return Place::CcDef;
            return Place::Skip;
        case Place::Exchange:
            if (name == "exch") return Place::ExchangeCode;
            if (name == "phyPf") return Place::PhyPf;
            if (name == "futPf") return Place::FutPf;
            if (name == "oopPf") return Place::OopPf;
            return Place::Skip;
        case Place::PhyPf:
            if (name == "pfCode") return Place::PhySymbol;
            if (name == "phy") return Place::Phy;
            return Place::Skip;
        case Place::Phy:
            if (name == "p") return Place::PhyPrice;
            if (name == "ra") return Place::PhyRa;
            return Place::Skip;
        case Place::PhyRa:
            if (name == "a") return Place::Scenario;
            if (name == "d") return Place::PhyRaDelta;
            return Place::Skip;
        case Place::FutRa:
        case Place::OptRa:
            return name == "a" ? Place::Scenario : Place::Skip;
        case Place::FutPf:
            if (name == "undPf") return Place::UndPf;
            if (name == "fut") return Place::Fut;
            return Place::Skip;
        case Place::UndPf:
            if (name == "exch") return Place::UndExchange;
            if (name == "pfCode") return Place::UndSymbol;
            return Place::Skip;
        case Place::Fut:
            if (name == "p") return Place::FutPrice;
            if (name == "setlDate") return Place::FutSettlement;
            if (name == "ra") return Place::FutRa;
            return Place::Skip;
        case Place::OopPf:
            if (name == "undPf") return Place::UndPf;
            if (name == "series") return Place::Series;
            return Place::Skip;
        case Place::Series:
            if (name == "setlDate") return Place::SeriesSettlement;
            if (name == "opt") return Place::Opt;
            return Place::Skip;
        case Place::Opt:
            if (name == "o") return Place::OptType;
            if (name == "k") return Place::OptStrike;
            if (name == "p") return Place::OptPrice;
            if (name == "d") return Place::OptDelta;
            if (name == "ra") return Place::OptRa;
            return Place::Skip;
        case Place::CcDef:
            if (name == "cc") return Place::CcSymbol;
            if (name == "somTiers") return Place::SomTiers;
            if (name == "dSpread") return Place::DSpread;
            return Place::Skip;
        case Place::SomTiers:
            return name == "tier" ? Place::Tier : Place::Skip;
        case Place::Tier:
            return name == "rate" ? Place::TierRate : Place::Skip;
        case Place::TierRate:
            return name == "val" ? Place::TierRateValue : Place::Skip;
        case Place::DSpread:
            return name == "rate" ? Place::SpreadRate : Place::Skip;
        case Place::SpreadRate:
            return name == "val" ? Place::SpreadRateValue : Place::Skip;
        case Place::Skip:
            return Place::Skip;
        default:
            // Inside a text element.
            return Place::Text;
    }
}

// The element's name as messages give it, with its parent for the elements whose name alone is
// ambiguous ("fut/p", "opt/p").
QString nameOf(Place place) {
    switch (place) {
        case Place::ExchangeCode:
            return QStringLiteral("exchange/exch");
        case Place::PhySymbol:
            return QStringLiteral("phyPf/pfCode");
        case Place::PhyPrice:
            return QStringLiteral("phy/p");
        case Place::PhyRaDelta:
            return QStringLiteral("ra/d");
        case Place::Scenario:
            return QStringLiteral("ra/a");
        case Place::UndExchange:
            return QStringLiteral("undPf/exch");
        case Place::UndSymbol:
            return QStringLiteral("undPf/pfCode");
        case Place::FutPrice:
            return QStringLiteral("fut/p");
        case Place::FutSettlement:
            return QStringLiteral("fut/setlDate");
        case Place::SeriesSettlement:
            return QStringLiteral("series/setlDate");
        case Place::OptType:
            return QStringLiteral("opt/o");
        case Place::OptStrike:
            return QStringLiteral("opt/k");
        case Place::OptPrice:
            return QStringLiteral("opt/p");
        case Place::OptDelta:
            return QStringLiteral("opt/d");
        case Place::CcSymbol:
            return QStringLiteral("ccDef/cc");
        case Place::TierRateValue:
            return QStringLiteral("somTiers/tier/rate/val");
        case Place::SpreadRateValue:
            return QStringLiteral("dSpread/rate/val");
        default:
            return QStringLiteral("element");
    }
}

// UTF-8 as the parser hands it over, into UTF-16. A byte order mark inside an element's text is
// text like any other character (QString::fromUtf8 would drop one at the start).
QString decode(std::string_view utf8) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// An element's text in a message: its blanks folded, and no longer than a message line allows.
QString shown(std::string_view utf8) {
    constexpr qsizetype kWidth = 40;
    // Only the start is decoded (a character takes four bytes at most): a text of any size gives
    // a short message.
    constexpr std::size_t kBytes = 4 * static_cast<std::size_t>(kWidth);
    QString text = decode(utf8.substr(0, kBytes)).simplified();
    if (text.size() <= kWidth && utf8.size() <= kBytes) return text;
    qsizetype cut = std::min(kWidth, text.size());
    if (cut > 0 && text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut) + QStringLiteral("...");
}

// A text value that rows share: a new string only when the text changes, so the rows of one
// product share their symbol. A value belongs to one element of the file: reset() forgets it
// when the next such element begins (the string is kept for sharing).
class SharedText {
public:
    void set(std::string_view utf8) {
        present_ = true;
        if (utf8 == bytes_) return;
        bytes_.assign(utf8);
        value_ = decode(utf8);
    }
    void reset() { present_ = false; }
    bool present() const { return present_; }
    const QString& value() const { return value_; }

private:
    std::string bytes_;
    QString value_;
    bool present_ = false;
};

// Builds the rows from the parser's events in document order. Each value lives here from its
// element to the start of the next element it belongs to (the exchange code, the current product,
// the current future, series and option, the current risk array, the current ccDef), as the
// layout's order requires; a row is made only from values read inside its own elements.
class Walker {
public:
    Walker(XML_Parser parser, Progress& progress, ReadResult& out, const QDate& fileDate)
        : parser_(parser), progress_(progress), out_(out), fileDate_(fileDate) {
        if (fileDate_.isValid()) expiries_ = expiryWindow(fileDate_);
        places_.reserve(32);
        places_.push_back(Place::Document);
        text_.reserve(256);
        XML_SetUserData(parser_, this);
        // Character data is asked for only inside a text element (see start()), so the
        // parser does not call back for the blanks between the elements.
        XML_SetElementHandler(parser_, &Walker::onStart, &Walker::onEnd);
        XML_SetStartDoctypeDeclHandler(parser_, &Walker::onDoctype);
        XML_SetXmlDeclHandler(parser_, &Walker::onXmlDeclaration);
        // No entity of the file is ever expanded from outside it: no external parameter
        // entities and no handler that would fetch an external entity.
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    // Our own refusal of the file (or the user's cancel): the parser stops at once.
    bool stopped() const { return stopped_; }
    const QString& stopMessage() const { return stopMessage_; }
    qint64 stopLine() const { return stopLine_; }

private:
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** /*attributes*/) {
        static_cast<Walker*>(self)->start(name);
    }
    static void XMLCALL onEnd(void* self, const XML_Char* /*name*/) { static_cast<Walker*>(self)->end(); }
    static void XMLCALL onText(void* self, const XML_Char* text, int length) {
        Walker& walker = *static_cast<Walker*>(self);
        if (walker.text_.size() + static_cast<std::size_t>(length) > kMaxTextLength) return walker.tooLong();
        walker.text_.append(text, static_cast<std::size_t>(length));
    }
    static void XMLCALL onDoctype(void* self, const XML_Char* /*name*/, const XML_Char* /*systemId*/,
                                  const XML_Char* /*publicId*/, int /*hasInternalSubset*/) {
        static_cast<Walker*>(self)->stop(
            QStringLiteral("The file declares a document type; risk parameter files have none."));
    }

    // The parser takes any version text; the files are XML 1.0, and nothing else is read.
    static void XMLCALL onXmlDeclaration(void* self, const XML_Char* version, const XML_Char* /*encoding*/,
                                         int /*standalone*/) {
        if (version != nullptr && std::string_view(version) != "1.0")
            static_cast<Walker*>(self)->stop(
                QStringLiteral("The file declares XML version %1; only version 1.0 is read.")
                    .arg(QString::fromUtf8(version)));
    }

    void start(const char* name) {
        if (stopped_) return;
        const Place parent = places_.back();
        const Place place = child(parent, name);
        places_.push_back(place);
        // One day to a file, one code to an exchange, a product's underlying, a phyPf and a ccDef,
        // one settlement date to a fut or a series and one risk array to a phy, a fut or an opt: a
        // second one would stand for the first without a word, or file the records after it
        // under another code (NIFTY's price under BANKNIFTY).
        switch (place) {
            case Place::PointInTime:
                if (pointInTimeRead_)
                    return stop(
                        QStringLiteral("The file has a second pointInTime; a risk parameter file "
                                       "holds the parameters of one day."));
                pointInTimeRead_ = true;
                break;
            case Place::ExchangeCode:
                if (exchangeCode_.present()) return twice("exchange", "exch");
                break;
            case Place::PhySymbol:
                if (underlyingSymbol_.present()) return twice("phyPf", "pfCode");
                break;
            case Place::UndExchange:
            case Place::UndSymbol: {
                const bool future = places_[places_.size() - 3] == Place::FutPf;
                const char* product = future ? "futPf" : "oopPf";
                if (place == Place::UndExchange && productExchange_.present())
                    return twice(product, "undPf/exch");
                if (place == Place::UndSymbol && productSymbol_.present())
                    return twice(product, "undPf/pfCode");
                break;
            }
            case Place::CcSymbol:
                if (combinedSymbol_.present()) return twice("ccDef", "cc");
                break;
            case Place::PhyRa:
                if (riskRead_) return twice("phy", "ra");
                break;
            case Place::FutSettlement:
                if (futureExpiry_) return twice("fut", "setlDate");
                break;
            case Place::SeriesSettlement:
                if (seriesExpiry_) return twice("series", "setlDate");
                break;
            case Place::FutRa:
                if (riskRead_) return twice("fut", "ra");
                break;
            case Place::OptRa:
                if (riskRead_) return twice("opt", "ra");
                break;
            default:
                break;
        }
        if (isTextElement(place)) {
            if (place != Place::Text) {
                text_.clear();
                XML_SetCharacterDataHandler(parser_, &Walker::onText);
            }
            return;
        }
        // Each element forgets the values of the element of its kind before it, and checks that
        // the values it builds on have been read inside their own elements.
        switch (place) {
            case Place::Exchange:
                exchangeCode_.reset();
                break;
            case Place::PhyPf:
                if (!exchangeCode_.present()) return missing("exchange", "exch", "phyPf");
                underlyingSymbol_.reset();
                break;
            case Place::Phy:
                if (!underlyingSymbol_.present()) return missing("phyPf", "pfCode", "phy");
                underlyingPrice_.reset();
                riskRead_ = false;
                break;
            case Place::FutPf:
            case Place::OopPf:
                productExchange_.reset();
                productSymbol_.reset();
                optionWritten_ = false;
                break;
            case Place::Fut:
            case Place::Series: {
                const char* product = parent == Place::FutPf ? "futPf" : "oopPf";
                const char* contract = place == Place::Fut ? "fut" : "series";
                if (!productExchange_.present()) return missing(product, "undPf/exch", contract);
                if (!productSymbol_.present()) return missing(product, "undPf/pfCode", contract);
                if (place == Place::Series) {
                    seriesExpiry_.reset();
                } else {
                    futurePrice_.reset();
                    futureExpiry_.reset();
                    riskRead_ = false;
                }
                break;
            }
            case Place::Opt:
                if (!seriesExpiry_) return missing("series", "setlDate", "opt");
                optionType_.reset();
                optionStrike_.reset();
                optionPrice_.reset();
                optionDelta_.reset();
                riskRead_ = false;
                break;
            case Place::PhyRa:
                if (!underlyingPrice_) return missing("phy", "p", "ra");
                startRisk();
                break;
            case Place::FutRa:
                if (!futureExpiry_) return missing("fut", "setlDate", "ra");
                startRisk();
                break;
            case Place::OptRa:
                if (!optionType_.present()) return missing("opt", "o", "ra");
                if (!optionStrike_) return missing("opt", "k", "ra");
                if (!optionPrice_) return missing("opt", "p", "ra");
                if (!optionDelta_) return missing("opt", "d", "ra");
                startRisk();
                break;
            case Place::CcDef:
                combinedSymbol_.reset();
                spreadWritten_ = false;
                // Without a somTiers the ccDef has no short-option-minimum rate: it counts as 0.
                shortOptionRateZero_ = true;
                break;
            case Place::SomTiers:
            case Place::DSpread: {
                const char* element = place == Place::SomTiers ? "somTiers" : "dSpread";
                if (!combinedSymbol_.present()) return missing("ccDef", "cc", element);
                if (!exchangeCode_.present())
                    return stop(
                        QStringLiteral("The ccDef element has no exchange code: the exchange element "
                                       "before it has no exch."));
                if (place == Place::SomTiers) shortOptionRate_ = Decimal();
                break;
            }
            case Place::TierRate:
            case Place::SpreadRate:
                rateValue_.reset();
                break;
            default:
                break;
        }
    }

    void end() {
        if (stopped_) return;
        const Place place = places_.back();
        places_.pop_back();
        const Place parent = places_.back();
        if (place != Place::Text && isTextElement(place)) XML_SetCharacterDataHandler(parser_, nullptr);
        switch (place) {
            case Place::ExchangeCode:
                if (!text(place, exchangeCode_)) return;
                break;
            case Place::PhySymbol:
                if (!text(place, underlyingSymbol_)) return;
                break;
            case Place::PhyPrice:
                if (!number(place, underlyingPrice_)) return;
                break;
            case Place::PhyRaDelta:
                if (!number(place, riskDelta_)) return;
                break;
            case Place::Scenario: {
                std::optional<Decimal> value;
                if (!number(place, value)) return;
                if (scenarios_ < 16) risk_[static_cast<std::size_t>(scenarios_)] = *value;
                ++scenarios_;
                break;
            }
            case Place::PhyRa: {
                if (!sixteenScenarios()) return;
                Row& row = add(exchangeCode_.value(), kPriceRow, underlyingSymbol_.value(), kOptions);
                row.risk = risk_;
                row.price = *underlyingPrice_;
                row.delta = riskDelta_.value_or(Decimal());
                row.strike = Decimal();
                riskRead_ = true;
                counted(row);
                break;
            }
            case Place::Phy:
                if (!riskRead_) return missing("phy", "ra");
                break;
            case Place::UndExchange:
                if (!text(place, productExchange_)) return;
                break;
            case Place::UndSymbol:
                if (!text(place, productSymbol_)) return;
                break;
            case Place::UndPf:
                // A new option product: its first option row is its price row.
                if (parent == Place::OopPf) optionWritten_ = false;
                break;
            case Place::FutPrice:
                if (!number(place, futurePrice_)) return;
                break;
            case Place::FutSettlement: {
                if (!futurePrice_) return missing("fut", "p", "setlDate");
                if (!settlementDate(place, futureExpiry_)) return;
                Row& row = add(productExchange_.value(), kPriceRow, productSymbol_.value(), kFutures);
                row.expiry = *futureExpiry_;
                row.price = *futurePrice_;
                row.delta = 1;
                row.strike = Decimal();
                counted(row);
                break;
            }
            case Place::FutRa: {
                if (!sixteenScenarios()) return;
                Row& row = add(productExchange_.value(), QString(), productSymbol_.value(), kFutures);
                row.risk = risk_;
                row.expiry = *futureExpiry_;
                row.delta = 1;
                row.strike = Decimal();
                riskRead_ = true;
                counted(row);
                break;
            }
            case Place::Fut:
                if (!futureExpiry_) return missing("fut", "setlDate");
                if (!riskRead_) return missing("fut", "ra");
                break;
            case Place::SeriesSettlement:
                if (!settlementDate(place, seriesExpiry_)) return;
                break;
            case Place::OptType:
                if (!text(place, optionType_)) return;
                break;
            case Place::OptStrike:
                if (!number(place, optionStrike_)) return;
                break;
            case Place::OptPrice:
                if (!number(place, optionPrice_)) return;
                break;
            case Place::OptDelta:
                if (!number(place, optionDelta_)) return;
                break;
            case Place::OptRa: {
                if (!sixteenScenarios()) return;
                // The first option row of a product is its price row; the later ones are risk rows.
                Row& row = add(productExchange_.value(), optionWritten_ ? QString() : kPriceRow,
                               productSymbol_.value(), kOptions);
                row.risk = risk_;
                row.expiry = *seriesExpiry_;
                row.price = *optionPrice_;
                row.delta = *optionDelta_;
                row.strike = *optionStrike_;
                row.callPut = optionType_.value();
                optionWritten_ = true;
                riskRead_ = true;
                counted(row);
                break;
            }
            case Place::Opt:
                if (!riskRead_) return missing("opt", "ra");
                break;
            case Place::CcSymbol:
                if (!text(place, combinedSymbol_)) return;
                break;
            case Place::TierRateValue:
            case Place::SpreadRateValue:
                if (!number(place, rateValue_)) return;
                break;
            case Place::TierRate:
                if (!rateValue_) return missing("somTiers/tier/rate", "val");
                shortOptionRate_ = *rateValue_;
                break;
            case Place::SomTiers:
                shortOptionRateZero_ = shortOptionRate_.isZero();
                if (!shortOptionRateZero_) {
                    Row& row = add(exchangeCode_.value(), kShortOptionRow, combinedSymbol_.value(), kOptions);
                    row.spread = shortOptionRate_;
                    row.callPut = kPut;
                    counted(row);
                }
                break;
            case Place::SpreadRate:
                if (!rateValue_) return missing("dSpread/rate", "val");
                // Every rate counts; only the first of the ccDef gives a row.
                ++out_.records;
                if (!spreadWritten_) {
                    Row& row = add(exchangeCode_.value(), shortOptionRateZero_ ? kShortOptionRow : QString(),
                                   combinedSymbol_.value(), kOptions);
                    row.spread = *rateValue_;
                    row.delta = Decimal();
                    row.strike = Decimal();
                    row.callPut = kPut;
                    row.line = line();
                    spreadWritten_ = true;
                }
                report();
                break;
            default:
                break;
        }
    }

    qint64 line() const { return static_cast<qint64>(XML_GetCurrentLineNumber(parser_)); }

    void stop(const QString& message) {
        if (stopped_) return;
        stopped_ = true;
        stopMessage_ = message;
        stopLine_ = line();
        XML_StopParser(parser_, XML_FALSE);
    }

    // Refuses the file: `element` lacks `value` (before its `before`, when the value must come
    // first).
    void missing(const char* element, const char* value, const char* before = nullptr) {
        stop(before == nullptr
                 ? QStringLiteral("The %1 element has no %2.")
                       .arg(QLatin1String(element), QLatin1String(value))
                 : QStringLiteral("The %1 element has no %2 before its %3.")
                       .arg(QLatin1String(element), QLatin1String(value), QLatin1String(before)));
    }

    // Refuses the file: `element` holds a second `value`.
    void twice(const char* element, const char* value) {
        stop(QStringLiteral("The %1 element has a second %2.")
                 .arg(QLatin1String(element), QLatin1String(value)));
    }

    // Refuses the file: the current text element is longer than any real one. Its text is not
    // held further.
    void tooLong() {
        Place place = Place::Text;
        for (auto it = places_.rbegin(); it != places_.rend() && place == Place::Text; ++it) place = *it;
        stop(QStringLiteral("The %1 element is longer than %2 characters.")
                 .arg(nameOf(place))
                 .arg(kMaxTextLength));
    }

    void startRisk() {
        risk_.fill(Decimal());
        scenarios_ = 0;
        riskDelta_.reset();
    }

    // The collected text as UTF-16, for the shared date reader.
    QStringView wideText() {
        bool ascii = true;
        for (const char c : text_) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (!ascii) {
            decoded_ = decode(text_);
            return decoded_;
        }
        wide_.resize(text_.size());
        for (std::size_t i = 0; i < text_.size(); ++i) wide_[i] = static_cast<char16_t>(text_[i]);
        return QStringView(wide_.data(), static_cast<qsizetype>(wide_.size()));
    }

    // A text the rows need: refuses the file when it is empty.
    bool text(Place place, SharedText& target) {
        if (text_.empty()) {
            stop(QStringLiteral("The %1 element is empty.").arg(nameOf(place)));
            return false;
        }
        if (text_.find_first_not_of(" \t\r\n") == std::string::npos) {
            stop(QStringLiteral("The %1 element is blank.").arg(nameOf(place)));
            return false;
        }
        target.set(text_);
        return true;
    }

    // The column a figure element's value is stored in; nothing for a figure no row stores (the
    // rates of a ccDef's dSpread elements after the one that gave its spread row).
    std::optional<RiskParamStore::Figure> columnOf(Place place) const {
        using Figure = RiskParamStore::Figure;
        switch (place) {
            case Place::PhyPrice:
            case Place::FutPrice:
            case Place::OptPrice:
                return Figure::Price;
            case Place::Scenario:
                return Figure::Risk;
            case Place::PhyRaDelta:
            case Place::OptDelta:
                return Figure::Delta;
            case Place::OptStrike:
                return Figure::Strike;
            case Place::TierRateValue:
                return Figure::Spread;
            case Place::SpreadRateValue:
                if (!spreadWritten_) return Figure::Spread;
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }

    static bool cannotBeNegative(Place place) {
        return place == Place::PhyPrice || place == Place::FutPrice || place == Place::OptPrice ||
               place == Place::OptStrike;
    }

    // Sets `target` to the element's text read whole as the exact decimal it writes
    // (Decimal::parse); refuses the file, naming the element and its text, when the text is no
    // number or when the figure's column cannot hold it. The files write nearly every figure as
    // plain "-123.45" with few digits; such a text is read here directly, its digits as the
    // coefficient and the digits after the point as the scale.
    bool number(Place place, std::optional<Decimal>& target) {
        const char* p = text_.data();
        const char* const finish = p + text_.size();
        const bool negative = p != finish && *p == '-';
        if (negative) ++p;
        std::int64_t digits = 0;
        int count = 0;      // digits read
        int decimals = -1;  // digits after the point; -1 before a point
        bool plain = p != finish && *p >= '0' && *p <= '9';
        for (; plain && p != finish; ++p) {
            if (*p >= '0' && *p <= '9') {
                if (++count > 18) break;
                digits = digits * 10 + (*p - '0');
                if (decimals >= 0) ++decimals;
            } else if (*p == '.' && decimals < 0) {
                decimals = 0;
            } else {
                plain = false;
            }
        }
        if (plain && count <= 18) {
            target = Decimal::fromParts(negative ? -digits : digits, decimals < 0 ? 0 : decimals);
        } else {
            target = Decimal::parse(text_);
            if (!target) {
                stop(QStringLiteral("The value \"%1\" of %2 is not a number.")
                         .arg(shown(text_), nameOf(place)));
                return false;
            }
        }
        if (target->sign() < 0 && cannotBeNegative(place)) {
            stop(QStringLiteral("The value \"%1\" of %2 is negative; a price or a strike is never below 0.")
                     .arg(shown(text_), nameOf(place)));
            return false;
        }
        if (const std::optional<RiskParamStore::Figure> column = columnOf(place)) {
            const QString misfit = RiskParamStore::figureMisfit(*column, *target);
            if (!misfit.isEmpty()) {
                stop(QStringLiteral("The value \"%1\" of %2 does not fit %3.")
                         .arg(shown(text_), nameOf(place), misfit));
                return false;
            }
        }
        return true;
    }

    // Sets `target` to the element's settlement date; refuses the file when it is empty or no date.
    bool settlementDate(Place place, std::optional<QDate>& target) {
        const QStringView value = wideText();
        const std::optional<QDate> date = parseSettlementDate(value);
        if (!date) {
            stop(QStringLiteral("The settlement date \"%1\" is not a date.").arg(shown(text_)));
            return false;
        }
        if (!date->isValid()) {
            stop(QStringLiteral("The %1 element is empty.").arg(nameOf(place)));
            return false;
        }
        if (fileDate_.isValid() && (*date < expiries_.first || *date > expiries_.last)) {
            stop(
                QStringLiteral("The settlement date \"%1\" of %2 is outside %3 to %4, the expiries a file of "
                               "%5 can hold.")
                    .arg(shown(text_), nameOf(place), dates::toText(expiries_.first),
                         dates::toText(expiries_.last), dates::toText(fileDate_)));
            return false;
        }
        target = *date;
        return true;
    }

    bool sixteenScenarios() {
        if (scenarios_ == 16) return true;
        stop(QStringLiteral("A risk array holds %1 scenario values instead of 16.").arg(scenarios_));
        return false;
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
        row.line = line();
        ++out_.records;
        report();
    }

    void report() {
        if ((out_.records & 0xFF) != 0) return;
        progress_.setValue(out_.records);
        if (progress_.isCancelled()) {
            out_.cancelled = true;
            stop(QStringLiteral("Cancelled."));
        }
    }

    XML_Parser parser_;
    Progress& progress_;
    ReadResult& out_;
    // The day the rows are filed under, when known, and the expiries it allows.
    QDate fileDate_;
    ExpiryWindow expiries_;
    bool pointInTimeRead_ = false;

    std::vector<Place> places_;  // the open elements, innermost last
    std::string text_;           // the UTF-8 text of the current text element so far
    std::u16string wide_;
    QString decoded_;
    bool stopped_ = false;
    QString stopMessage_;
    qint64 stopLine_ = 0;

    // The current ra.
    std::array<Decimal, 16> risk_{};
    int scenarios_ = 0;
    std::optional<Decimal> riskDelta_;
    // Whether the current phy, fut or opt has had its ra.
    bool riskRead_ = false;

    // The exchange element read most recently (the ccDef elements after it carry its code).
    SharedText exchangeCode_;
    // The current phyPf and its phy.
    SharedText underlyingSymbol_;
    std::optional<Decimal> underlyingPrice_;
    // The current futPf or oopPf.
    SharedText productExchange_;
    SharedText productSymbol_;
    bool optionWritten_ = false;
    // The current fut.
    std::optional<Decimal> futurePrice_;
    std::optional<QDate> futureExpiry_;
    // The current series and opt.
    std::optional<QDate> seriesExpiry_;
    SharedText optionType_;
    std::optional<Decimal> optionStrike_;
    std::optional<Decimal> optionPrice_;
    std::optional<Decimal> optionDelta_;
    // The current ccDef and its rates.
    SharedText combinedSymbol_;
    Decimal shortOptionRate_;
    bool shortOptionRateZero_ = true;
    std::optional<Decimal> rateValue_;
    bool spreadWritten_ = false;
};

class ParserHandle {
public:
    ParserHandle() : parser_(XML_ParserCreate(nullptr)) {}
    ~ParserHandle() {
        if (parser_ != nullptr) XML_ParserFree(parser_);
    }
    ParserHandle(const ParserHandle&) = delete;
    ParserHandle& operator=(const ParserHandle&) = delete;
    XML_Parser get() const { return parser_; }

private:
    XML_Parser parser_;
};

void parse(QIODevice& file, Progress& progress, ReadResult& out, const QDate& fileDate) {
    const ParserHandle parser;
    if (parser.get() == nullptr) {
        out.error = QStringLiteral("Out of memory.");
        return;
    }
    Walker walker(parser.get(), progress, out, fileDate);
    const auto failed = [&](const QString& message) {
        out.error = message;
        out.errorLine = static_cast<qint64>(XML_GetCurrentLineNumber(parser.get()));
    };
    for (;;) {
        void* buffer = XML_GetBuffer(parser.get(), kChunk);
        if (buffer == nullptr) return failed(QStringLiteral("Out of memory."));
        const qint64 length = file.read(static_cast<char*>(buffer), kChunk);
        if (length < 0) return failed(QStringLiteral("The file cannot be read: %1").arg(file.errorString()));
        const bool last = length == 0;
        if (XML_ParseBuffer(parser.get(), static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            if (walker.stopped()) {
                if (!out.cancelled) {
                    out.error = walker.stopMessage();
                    out.errorLine = walker.stopLine();
                }
                return;
            }
            // A control byte (a NUL, a form feed) is no XML character: named as such rather than
            // as the parser's "invalid token".
            if (XML_GetErrorCode(parser.get()) == XML_ERROR_INVALID_TOKEN) {
                int offset = 0;
                int size = 0;
                const char* context = XML_GetInputContext(parser.get(), &offset, &size);
                if (context != nullptr && offset >= 0 && offset < size) {
                    const auto byte = static_cast<unsigned char>(context[offset]);
                    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
                        return failed(
                            QStringLiteral("The file holds the control byte 0x%1 (column %2); a risk "
                                           "parameter file is text.")
                                .arg(byte, 2, 16, QLatin1Char('0'))
                                .arg(XML_GetCurrentColumnNumber(parser.get()) + 1));
                }
            }
            // The parser's message ("mismatched tag") as a sentence.
            QString message = QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get())));
            if (!message.isEmpty()) message[0] = message[0].toUpper();
            return failed(message + QLatin1Char('.'));
        }
        if (last) return;
    }
}

}  // namespace

ReadResult readRiskParamFile(QIODevice& file, Progress& progress, const QDate& fileDate) {
    ReadResult result;
    // A day's file has a row for about every 400 bytes; room for all of them at once spares
    // the copies (and, on a large file, the fresh memory) of a growing vector.
    if (!file.isSequential()) result.rows.reserve(static_cast<std::size_t>(file.size() / 350));
    parse(file, progress, result, fileDate);
    if (!result.ok()) result.rows.clear();
    return result;
}

ReadResult readRiskParamData(QByteArrayView data, Progress& progress, const QDate& fileDate) {
    // The bytes are read where they are, not copied.
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readRiskParamFile(buffer, progress, fileDate);
}

ExpiryWindow expiryWindow(const QDate& fileDate) {
    return {fileDate.addMonths(-1), core::lastExpiry(fileDate)};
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

}  // namespace market::riskparam
