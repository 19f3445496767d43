#pragma once
// Money as the client holds it: whole cents (fen) in an integer, so what is shown, compared and
// sent is exactly the same amount. One reader for answers, one parser for typed text, one form.
#include <QString>
#include <QStringView>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    static constexpr Money yuan(qint64 whole) { return Money(whole * 100); }

    // A number or a numeric text from an answer, rounded to the cent with halves away from zero.
    // nullopt for anything else, for a value that is not finite, or beyond ±10^13 yuan.
    static std::optional<Money> fromJson(const nlohmann::json &value);
    // Typed text: digits with at most two decimals ("12", "12.5", "12.50"), nothing else.
    // nullopt when malformed or beyond 10^13 yuan.
    static std::optional<Money> parse(QStringView text);

    constexpr qint64 cents() const { return m_cents; }
    // Whole amounts without decimals, others with exactly two: "299", "12.50", "-0.50". The same
    // plain fixed-point form is what requests carry.
    QString text() const;

    friend constexpr auto operator<=>(Money, Money) = default;
    friend constexpr Money operator-(Money a, Money b) { return Money(a.m_cents - b.m_cents); }
    friend constexpr Money operator+(Money a, Money b) { return Money(a.m_cents + b.m_cents); }

private:
    constexpr explicit Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};

} // namespace tavro
