/*
 * Turns a fixed key into display text in one of three languages by a linear search through a
 * constant table. Both lookups compare the whole key, case and punctuation included, and read the
 * table cells through one helper that decodes them as UTF-8. A key without a row is handed back as
 * it came, so a control shows the key instead of a blank. The table is constant, so the functions
 * share no mutable state and can be called in any order. A lookup builds juce::String objects,
 * which allocate, so it belongs in interface code and not in an audio callback.
 */
#include "gui/I18n.h"

#include <array>

namespace qo::gui::i18n
{

namespace
{

// One key with its three texts. The rows below are filled by position, not by name, so the order
// of these fields is part of the table: swapping two of them would still compile, since all four
// have the same type, and would show one language in place of another. Plain pointers to literals
// let the whole table be constexpr; the literals live as long as the program, so a Row owns
// nothing. A further language needs a field here, a text in each row and a case in translate.
struct Row
{
    // The value range is part of the key: the Ceiling texts ending in "-24 bis 0 dB" and "-24 bis
    // -0.1 dB" are two separate rows. A change to a key has to be made in the calling code as
    // well, or the lookup misses.
    const char* key;
    // Also serves language values outside the enum, so it has to be filled in each row.
    const char* english;
    // Differs from a German key where that key spells out an umlaut or ß: "Preset nicht geloescht"
    // reads "Preset nicht gelöscht" here. For the English menu words it is a real translation, as
    // "fenstergröße" for "window size".
    const char* german;
    // Puts the percent sign before the number, as in "%0-95" for the English "0-95 %". translate
    // returns the text without formatting it, so the sign is not doubled; used as a printf format,
    // such a text would be misread.
    const char* turkish;
};

// Keys are the German help texts in ASCII transliteration (or short English menu words). The
// order is fixed; the whole family shares this table, so it also holds rows the limiter never asks for.
constexpr std::array<Row, 67> rows{{
    {"Drive: Eingangsanhebung 0 bis +24 dB", "Drive: input boost 0 to +24 dB",
     "Drive: Eingangsanhebung 0 bis +24 dB", "Drive: giriş yükseltmesi 0 ile +24 dB"},
    {"Ceiling: maximaler Ausgangspegel -24 bis 0 dB", "Ceiling: maximum output level -24 to 0 dB",
     "Ceiling: maximaler Ausgangspegel -24 bis 0 dB", "Ceiling: en yüksek çıkış seviyesi -24 ile 0 dB"},
    {"Softness: 0 % harter Clip, 100 % weiche Saettigung", "Softness: 0 % hard clip, 100 % soft saturation",
     "Softness: 0 % harter Clip, 100 % weiche Sättigung", "Softness: %0 sert kırpma, %100 yumuşak doygunluk"},
    {"Oversampling: 4x reduziert Aliasing (minimale Latenz)",
     "Oversampling: 4x reduces aliasing (minimal latency)",
     "Oversampling: 4x reduziert Aliasing (minimale Latenz)",
     "Oversampling: 4x aliasing'i azaltır (en düşük gecikme)"},
    {"threshold: ab hier wird komprimiert, -60 bis 0 dB", "threshold: compression starts here, -60 to 0 dB",
     "threshold: ab hier wird komprimiert, -60 bis 0 dB",
     "threshold: sıkıştırma buradan başlar, -60 ile 0 dB"},
    {"ratio: kompressionsverhaeltnis 1:1 bis 20:1", "ratio: compression ratio 1:1 to 20:1",
     "ratio: kompressionsverhältnis 1:1 bis 20:1", "ratio: sıkıştırma oranı 1:1 ile 20:1"},
    {"makeup: pegelausgleich 0-24 dB", "makeup: level compensation 0-24 dB", "makeup: pegelausgleich 0-24 dB",
     "makeup: seviye telafisi 0-24 dB"},
    {"attack: ansprechzeit 0.1-100 ms", "attack: attack time 0.1-100 ms", "attack: ansprechzeit 0.1-100 ms",
     "attack: atak süresi 0.1-100 ms"},
    {"release: erholzeit 10-1000 ms", "release: release time 10-1000 ms", "release: erholzeit 10-1000 ms",
     "release: bırakma süresi 10-1000 ms"},
    {"sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus",
     "sc filter: sidechain high-pass in the detector 20-500 Hz, 20 = off",
     "sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus",
     "sc filter: dedektörde sidechain yüksek geçiren 20-500 Hz, 20 = kapalı"},
    {"auto makeup: pegelausgleich automatisch", "auto makeup: automatic level compensation",
     "auto makeup: pegelausgleich automatisch", "auto makeup: otomatik seviye telafisi"},
    {"Frequency: Split-Frequenz 2-12 kHz", "Frequency: split frequency 2-12 kHz",
     "Frequency: Split-Frequenz 2-12 kHz", "Frequency: ayırma frekansı 2-12 kHz"},
    {"Threshold: ab hier wird das Hoehen-Band abgesenkt (-60 bis 0 dB)",
     "Threshold: the treble band is lowered from here (-60 to 0 dB)",
     "Threshold: ab hier wird das Höhen-Band abgesenkt (-60 bis 0 dB)",
     "Threshold: tiz bandı buradan itibaren azaltılır (-60 ile 0 dB)"},
    {"Range: maximale Absenkung 0-24 dB", "Range: maximum reduction 0-24 dB",
     "Range: maximale Absenkung 0-24 dB", "Range: en fazla azaltma 0-24 dB"},
    {"Listen: nur das bearbeitete Hoehen-Band abhoeren", "Listen: hear only the processed treble band",
     "Listen: nur das bearbeitete Höhen-Band abhören", "Listen: yalnızca işlenen tiz bandını dinle"},
    {"Time: Verzoegerungszeit 1-2000 ms (inaktiv bei Sync)",
     "Time: delay time 1-2000 ms (inactive with Sync)", "Time: Verzögerungszeit 1-2000 ms (inaktiv bei Sync)",
     "Time: gecikme süresi 1-2000 ms (Sync açıkken devre dışı)"},
    {"Feedback: Rueckkopplung 0-95 %", "Feedback: feedback 0-95 %", "Feedback: Rückkopplung 0-95 %",
     "Feedback: geri besleme %0-95"},
    {"Tone: Lowpass fuer die Wiederholungen 500 Hz - 20 kHz",
     "Tone: low-pass for the repeats 500 Hz - 20 kHz", "Tone: Lowpass für die Wiederholungen 500 Hz - 20 kHz",
     "Tone: tekrarlar için alçak geçiren 500 Hz - 20 kHz"},
    {"Sync: Notenwert zum Host-Tempo (Off = Time-Regler)",
     "Sync: note value at the host tempo (Off = Time control)",
     "Sync: Notenwert zum Host-Tempo (Off = Time-Regler)",
     "Sync: host temposuna göre nota değeri (Off = Time düğmesi)"},
    {"Ping-Pong: Echos wechseln zwischen links und rechts",
     "Ping-Pong: echoes alternate between left and right",
     "Ping-Pong: Echos wechseln zwischen links und rechts",
     "Ping-Pong: yankılar sol ve sağ arasında gidip gelir"},
    {"HPF: Hochpass 20-500 Hz, ganz links Off", "HPF: high-pass 20-500 Hz, fully left is Off",
     "HPF: Hochpass 20-500 Hz, ganz links Off", "HPF: yüksek geçiren 20-500 Hz, en solda Off"},
    {"Low: Low-Shelf 100 Hz, -12 bis +12 dB", "Low: low shelf 100 Hz, -12 to +12 dB",
     "Low: Low-Shelf 100 Hz, -12 bis +12 dB", "Low: alçak raf 100 Hz, -12 ile +12 dB"},
    {"Mid: Glockenfilter, -12 bis +12 dB", "Mid: bell filter, -12 to +12 dB",
     "Mid: Glockenfilter, -12 bis +12 dB", "Mid: çan filtresi, -12 ile +12 dB"},
    {"Mid Freq: Mittenfrequenz 200 Hz - 8 kHz", "Mid Freq: mid frequency 200 Hz - 8 kHz",
     "Mid Freq: Mittenfrequenz 200 Hz - 8 kHz", "Mid Freq: orta frekans 200 Hz - 8 kHz"},
    {"High: High-Shelf 8 kHz, -12 bis +12 dB", "High: high shelf 8 kHz, -12 to +12 dB",
     "High: High-Shelf 8 kHz, -12 bis +12 dB", "High: yüksek raf 8 kHz, -12 ile +12 dB"},
    {"Gain: -24 bis +24 dB", "Gain: -24 to +24 dB", "Gain: -24 bis +24 dB", "Gain: -24 ile +24 dB"},
    {"Phase: Polaritaet invertieren", "Phase: invert polarity", "Phase: Polarität invertieren",
     "Phase: polariteyi ters çevir"},
    {"Mono: L und R summieren", "Mono: sum L and R", "Mono: L und R summieren", "Mono: L ve R'yi topla"},
    {"Gate-Aktivitaet: offen = hohe Flaeche, geschlossen = Linie unten",
     "Gate activity: open = high area, closed = line at the bottom",
     "Gate-Aktivität: offen = hohe Fläche, geschlossen = Linie unten",
     "Gate etkinliği: açık = yüksek alan, kapalı = alttaki çizgi"},
    {"Eingangspegel (Klick: Clip-Anzeige zuruecksetzen)", "Input level (click: reset clip indicator)",
     "Eingangspegel (Klick: Clip-Anzeige zurücksetzen)", "Giriş seviyesi (tık: clip göstergesini sıfırla)"},
    {"Ausgangspegel (Klick: Clip-Anzeige zuruecksetzen)", "Output level (click: reset clip indicator)",
     "Ausgangspegel (Klick: Clip-Anzeige zurücksetzen)", "Çıkış seviyesi (tık: clip göstergesini sıfırla)"},
    {"Threshold: Gate oeffnet ueber diesem Pegel (-80 bis 0 dB), schliesst 4 dB darunter",
     "Threshold: the gate opens above this level (-80 to 0 dB), closes 4 dB below it",
     "Threshold: Gate öffnet über diesem Pegel (-80 bis 0 dB), schließt 4 dB darunter",
     "Threshold: gate bu seviyenin üstünde açılır (-80 ile 0 dB), 4 dB altında kapanır"},
    {"Attack: Oeffnungszeit 0.01-50 ms", "Attack: opening time 0.01-50 ms", "Attack: Öffnungszeit 0.01-50 ms",
     "Attack: açılma süresi 0.01-50 ms"},
    {"Hold: Mindest-Offenzeit nach dem Oeffnen 0-500 ms", "Hold: minimum open time after opening 0-500 ms",
     "Hold: Mindest-Offenzeit nach dem Öffnen 0-500 ms",
     "Hold: açıldıktan sonra en kısa açık kalma süresi 0-500 ms"},
    {"Release: Schliesszeit 5-2000 ms", "Release: closing time 5-2000 ms", "Release: Schließzeit 5-2000 ms",
     "Release: kapanma süresi 5-2000 ms"},
    {"Range: Absenkung bei geschlossenem Gate, -80 bis 0 dB (0 = keine Absenkung)",
     "Range: reduction while the gate is closed, -80 to 0 dB (0 = no reduction)",
     "Range: Absenkung bei geschlossenem Gate, -80 bis 0 dB (0 = keine Absenkung)",
     "Range: gate kapalıyken azaltma, -80 ile 0 dB (0 = azaltma yok)"},
    {"SC Filter: Highpass nur im Detektorpfad, 20-2000 Hz, ganz links = Off",
     "SC Filter: high-pass in the detector path only, 20-2000 Hz, fully left = Off",
     "SC Filter: Highpass nur im Detektorpfad, 20-2000 Hz, ganz links = Off",
     "SC Filter: yalnızca dedektör yolunda yüksek geçiren, 20-2000 Hz, en sol = Off"},
    {"Pegelreduktion (Gain Reduction) in dB, Skala 0 bis -24 dB (Klick: Max-Anzeige zuruecksetzen)",
     "Gain reduction in dB, scale 0 to -24 dB (click: reset max readout)",
     "Pegelreduktion (Gain Reduction) in dB, Skala 0 bis -24 dB (Klick: Max-Anzeige zurücksetzen)",
     "Kazanç azaltma dB, ölçek 0 ile -24 dB (tık: maks göstergesini sıfırla)"},
    {"Gain: Eingangspegel 0 bis +24 dB", "Gain: input level 0 to +24 dB", "Gain: Eingangspegel 0 bis +24 dB",
     "Gain: giriş seviyesi 0 ile +24 dB"},
    {"Ceiling: maximaler Ausgangspegel -24 bis -0.1 dB", "Ceiling: maximum output level -24 to -0.1 dB",
     "Ceiling: maximaler Ausgangspegel -24 bis -0.1 dB", "Ceiling: en yüksek çıkış seviyesi -24 ile -0.1 dB"},
    {"Release: Erholzeit 10 bis 1000 ms", "Release: release time 10 to 1000 ms",
     "Release: Erholzeit 10 bis 1000 ms", "Release: bırakma süresi 10 ile 1000 ms"},
    {"True Peak: adaptiver Inter-Sample-Sicherheitsabstand (dBTP)",
     "True Peak: adaptive inter-sample safety margin (dBTP)",
     "True Peak: adaptiver Inter-Sample-Sicherheitsabstand (dBTP)",
     "True Peak: uyarlanabilir örnekler arası güvenlik payı (dBTP)"},
    {"Drive: Eingangsverstaerkung in die Saettigung 0 bis +36 dB",
     "Drive: input gain into the saturation 0 to +36 dB",
     "Drive: Eingangsverstärkung in die Sättigung 0 bis +36 dB",
     "Drive: doygunluğa giriş kazancı 0 ile +36 dB"},
    {"Tone: Tilt-EQ dunkler/heller -6 bis +6 dB", "Tone: tilt EQ darker/brighter -6 to +6 dB",
     "Tone: Tilt-EQ dunkler/heller -6 bis +6 dB", "Tone: tilt EQ daha koyu/daha parlak -6 ile +6 dB"},
    {"Type: Saettigungscharakter Tape/Tube/Hard", "Type: saturation character Tape/Tube/Hard",
     "Type: Sättigungscharakter Tape/Tube/Hard", "Type: doygunluk karakteri Tape/Tube/Hard"},
    {"Size: Raumgroesse 0-100 %", "Size: room size 0-100 %", "Size: Raumgröße 0-100 %",
     "Size: oda boyutu %0-100"},
    {"Decay: Nachhallzeit 0.2-20 s", "Decay: reverb time 0.2-20 s", "Decay: Nachhallzeit 0.2-20 s",
     "Decay: yankı süresi 0.2-20 s"},
    {"Damping: Hoehendaempfung 1-16 kHz", "Damping: treble damping 1-16 kHz",
     "Damping: Höhendämpfung 1-16 kHz", "Damping: tiz sönümleme 1-16 kHz"},
    {"Pre-Delay: Versatz vor dem Hall 0-200 ms", "Pre-Delay: offset before the reverb 0-200 ms",
     "Pre-Delay: Versatz vor dem Hall 0-200 ms", "Pre-Delay: yankıdan önceki gecikme 0-200 ms"},
    {"Korrelation: +1 mono-kompatibel, 0 breit, -1 gegenphasig",
     "Correlation: +1 mono-compatible, 0 wide, -1 out of phase",
     "Korrelation: +1 mono-kompatibel, 0 breit, -1 gegenphasig",
     "Korelasyon: +1 mono uyumlu, 0 geniş, -1 ters fazlı"},
    {"Width: Stereobreite 0-200 % (100 % = neutral)", "Width: stereo width 0-200 % (100 % = neutral)",
     "Width: Stereobreite 0-200 % (100 % = neutral)", "Width: stereo genişlik %0-200 (%100 = nötr)"},
    {"Mono Bass: Baesse unterhalb der Frequenz mono, 20-500 Hz (20 Hz = Off)",
     "Mono Bass: bass below the frequency in mono, 20-500 Hz (20 Hz = Off)",
     "Mono Bass: Bässe unterhalb der Frequenz mono, 20-500 Hz (20 Hz = Off)",
     "Mono Bass: frekansın altındaki baslar mono, 20-500 Hz (20 Hz = Off)"},
    {"Output: Ausgangs-Trim -12 bis +12 dB", "Output: output trim -12 to +12 dB",
     "Output: Ausgangs-Trim -12 bis +12 dB", "Output: çıkış ayarı -12 ile +12 dB"},
    {"window size", "window size", "fenstergröße", "pencere boyutu"},
    {"info", "info", "info", "bilgi"},
    {"language", "language", "sprache", "dil"},
    {"latency", "latency", "latenz", "gecikme"},
    {"samples", "samples", "samples", "örnek"},
    {"support", "support", "support", "destek"},
    {"Preset nicht gespeichert", "Preset not saved", "Preset nicht gespeichert", "Ön ayar kaydedilmedi"},
    {"Preset nicht geloescht", "Preset not deleted", "Preset nicht gelöscht", "Ön ayar silinmedi"},
    {"Preset nicht geladen", "Preset not loaded", "Preset nicht geladen", "Ön ayar yüklenmedi"},
    {"Werkspreset-Name, bitte einen anderen", "Factory preset name: choose another",
     "Werkspreset-Name, bitte einen anderen", "Fabrika ön ayarı adı: başka ad seçin"},
    {"Name vergeben, bitte einen anderen", "Name taken: choose another", "Name vergeben, bitte einen anderen",
     "Ad kullanımda: başka ad seçin"},
    {"Name zu lang fuer eine Datei", "Name too long for a file", "Name zu lang für eine Datei",
     "Ad bir dosya için çok uzun"},
    {"Name taugt nicht als Dateiname", "Name unusable as a file name", "Name taugt nicht als Dateiname",
     "Ad dosya adı olamaz"},
    {"BESCHAEDIGT", "DAMAGED", "BESCHÄDIGT", "HASARLI"},
}};

// Makes a juce::String from a table cell. Naming the encoding matters: the String constructor for
// a plain char pointer expects ASCII, while the cells hold multi-byte characters such as ö, which
// is the two bytes C3 B6. Taken byte by byte, that one letter would come out as two wrong ones.
juce::String fromTable(const char* text)
{
    // A null cell gives an empty string. std::array zero-fills rows that have no initialiser, so
    // raising its size beyond the rows listed would leave null pointers at the end. The 67 rows
    // listed now fill it exactly.
    return text == nullptr ? juce::String() : juce::String(juce::CharPointer_UTF8(text));
}

} // namespace

// Finds the row of the key, then picks the column of the language. For example, Lang::tuerkce with
// "latency" passes over 56 rows, matches the 57th and returns "gecikme"; "Latency" with a capital
// matches no row and comes back as "Latency".
juce::String translate(Lang language, const juce::String& key)
{
    // The first match wins, so a second row with the same key would never be reached. A key that
    // is not in the table costs a comparison with all 67 rows, as does "BESCHAEDIGT", which stands
    // in the last one.
    for (const auto& row : rows)
    {
        // The comparison is exact: "info" matches, "Info" or "info" with a trailing space does
        // not. A text with a real umlaut misses too: "Preset nicht gelöscht" is the German
        // column's text, while its key is spelt with "oe".
        if (key != fromTable(row.key))
            continue;
        // Each branch returns, so the search ends at the matching row whatever the language.
        switch (language)
        {
        case Lang::deutsch:
            return fromTable(row.german);
        case Lang::tuerkce:
            return fromTable(row.turkish);
        // Shares its branch with default, so a Lang cast from an out-of-range integer, say 7,
        // reads English. The default also means that an enumerator added without a case of its own
        // falls to English, and -Wswitch does not point it out.
        case Lang::english:
        default:
            return fromTable(row.english);
        }
    }
    // Reached only when no row matched. It also lets text that is already translated pass through
    // unchanged: "bilgi" is no key, so it comes out as "bilgi".
    return key;
}

// Tells a known key from an unknown one, which the result of translate cannot do: "Phase:
// Polaritaet invertieren" changes in German, but "Mono: L und R summieren" has a row and still
// comes back identical to its key.
bool hasKey(const juce::String& key)
{
    // The same comparison as in translate, and the two have to stay alike. If only this one
    // ignored case, it would confirm keys that translate then returns untranslated.
    for (const auto& row : rows)
        if (key == fromTable(row.key))
            return true;
    return false;
}

// Counts the slots of the array, not the rows written out, so it follows the declared size, now
// 67.
int tableSize()
{
    // size() is an unsigned std::size_t; the cast makes the narrowing to int explicit, and the
    // value is far inside the range of int.
    return static_cast<int>(rows.size());
}

} // namespace qo::gui::i18n
