#!/usr/bin/env python3
"""Makes a labelled corpus of synthetic speech for bench/accuracy.py.

Each recording is a few texts spoken by one synthesiser voice, one after
another with silence between them: single syllables said on their own, or
short phrases said in one go. Two sources, each with two voices:

- espeak (the default): espeak-ng's en-us and en-us+f3. Its vowel onsets are
  the synthesiser's own: espeak_events (espeak_events.cpp beside this script)
  reports, through libespeak-ng's synthesis callback, the sample at which
  each phoneme starts.
- festival: Festival's diphone voice kal (16 kHz) and its HMM voice slt
  (32 kHz). A vowel's onset is the end of the segment before it in the
  utterance's Segment relation, the times Festival synthesised to.

Eight sets of texts: main, on which settings and the onset refinement were
chosen; held-out, kept for checking them on texts they were not chosen on;
and held-out-2 to held-out-7, each written when a later round of tuning had
seen the sets before it (HELD_OUT_TEXTS says when each was written and
measured).

The audio is resampled from the synthesiser's rate to 44.1 kHz, 16-bit, with
sox (an exact ratio, a linear-phase filter, no trimming and no delay; the
script measures the delay on an impulse each run), so a sample n becomes the
time n / rate s in the WAV file. The point of each vowel is its middle.

OUTDIR gets the WAV files and corpus.csv with the columns wav, point, onset
(seconds) and, for reading the results by group: voice, speed (isolated or
connected, and espeak-ng's words per minute or Festival's duration stretch),
vowel and the phoneme before it (the synthesiser's names), context (the kind
of sound before the vowel), length_ms (the vowel's), short (yes for a vowel
under 90 ms) and rise_ms (where the vowel's low-band energy rises most
steeply, relative to the onset; see check_onsets). A vowel right after
another vowel has no onset to speak of and is left out.

Before corpus.csv is written, every onset is checked against the signal
(check_onsets): a wrong truth would make every figure measured on the corpus
wrong. After a pause or a voiceless sound the signal must confirm each onset;
espeak-ng's onsets all must (the script stops with status 1 otherwise), while
an onset of Festival's that the signal does not confirm is ambiguous and left
out (diphone joins and the HMM voice's 5 ms frames leave some boundaries a
few ms from the sound). A file whose confirmed onsets lie off the signal by
their median stops the script with status 1 for either source.

Needs sox and, for espeak, g++ (or $CXX), libespeak-ng-dev and espeak-ng's
data; for festival, festival, festvox-kallpc16k and festvox-us-slt-hts
(Debian's package names). The same versions give the same bytes on every run.

With --language CODE it makes one language's corpus instead, from that
language's own texts (LANGUAGE_TEXTS) and voices (LANGUAGES): espeak-ng's
phonemes are named in IPA and sorted by ipa_kind, a Festival voice's by its
own phone set; its CSV has two more columns, language and confirmed (yes or
no after a pause or a voiceless sound: whether the signal confirms the
onset; such onsets are kept, not left out). Polish, Tamil and Marathi are
held out (Language.held_out); Turkish, Vietnamese and Catalan were, in the
first round.

Usage: make_corpus.py [--source espeak|festival] [--texts main|held-out|held-out-2|...|held-out-7]
                      [--language CODE] [--slice] [--events PROGRAM] OUTDIR
  --slice   a few texts of two recordings only (for tests; seconds to make)
  --events  a built espeak_events; by default the script compiles its own
"""

import argparse
import csv
import itertools
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import unicodedata
import wave
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
WAV_RATE = 44100
LEAD_SECONDS = 0.2  # silence before the first text of a recording
GAP_SECONDS = {"isolated": 0.3, "connected": 0.4}  # silence after each text
SHORT_SECONDS = 0.09  # a vowel shorter than this is short (the default frame is 93 ms)

# Each source's voices: the name the synthesiser knows it by, and the rate it speaks at.
VOICES = {
    "espeak": {"low": ("en-us", 22050), "high": ("en-us+f3", 22050)},
    "festival": {"kal": ("voice_kal_diphone", 16000), "slt": ("voice_cmu_us_slt_arctic_hts", 32000)},
}


@dataclass(frozen=True)
class Recording:
    """One WAV file: texts said one after another, each followed by a gap."""
    name: str
    source: str  # a key of VOICES
    voice: str  # a key of VOICES[source]
    style: str  # "isolated" (one syllable per text) or "connected" (a phrase)
    speed: str  # espeak-ng's words per minute, or Festival's duration stretch
    texts: tuple
    in_slice: int = 0  # how many of the texts the --slice corpus keeps
    language: str = ""  # a key of LANGUAGES[source], or "" for English's sets

    @property
    def synth_voice(self):
        """The name the synthesiser knows the voice by."""
        return voice_table(self.source, self.language)[self.voice][0]

    @property
    def synth_rate(self):
        return voice_table(self.source, self.language)[self.voice][1]

    @property
    def encoding(self):
        """How the synthesiser wants the text: Festival's older voices read Latin-1."""
        voices = voice_table(self.source, self.language)
        return voices[self.voice][2] if len(voices[self.voice]) > 2 else "utf-8"


# The texts; a vowel-initial word starts with its vowel after a pause.
# espeak's main set.
STOPS_AND_FRICATIVES = ("pa", "bee", "tie", "do", "key", "go", "fee", "vow", "sue", "zoo",
                        "shy", "thaw", "hay")
SONORANTS = ("ma", "no", "knee", "me", "law", "ray", "we", "you", "yes", "lee", "ah", "eat", "odd",
             "up")
PHRASES_SLOW = ("a big cat sat on the mat", "my mother made lemon jam", "five fat fish swam",
                "nine nimble men knew", "rob will lend you my van")
PHRASES_FAST = ("she sells sea shells", "lily rolled the yellow wool", "the dog took a good bite",
                "six kids sipped pepsi", "pick up the red kit", "we were away a year ago")
# Festival's main set: a vowel after every kind of consonant, alone and in phrases.
FESTIVAL_OBSTRUENTS = ("pie", "tea", "cow", "bay", "dough", "guy", "fair", "thaw", "sea", "shoe",
                       "high", "vie", "though", "zeal", "chin", "joy", "peck", "tub", "kit",
                       "fog", "sit", "hum")
FESTIVAL_SONORANTS = ("may", "new", "lay", "row", "way", "yawn", "ape", "each", "arm", "own", "ink",
                      "us", "moss", "nut", "lip", "wick")
FESTIVAL_PHRASES = ("pat took a cup of tea to kate", "she saw six fat fish",
                    "bob and dave gave gus a bag", "mary knew many men",
                    "will you row away with lou", "hal has a huge hat",
                    "tom set the table for supper")
FESTIVAL_PHRASES_MORE = ("zoe was busy these days", "chuck and jane chose cheap jam",
                         "ann ate an apple at eight", "four fine sofas for sale",
                         "ted paid for the kites", "seth kept his coat on",
                         "the cook fed the puppy")
# The held-out sets, each as recordings() says it: syllables of obstruents,
# of sonorants, and two lists of phrases. Said by both sources.
HELD_OUT_TEXTS = {
    # Said by both sources; kept out of the refinement's first round of tuning
    # (its second round had their figures in view).
    "held-out": (
        ("pea", "toe", "cap", "bow", "dear", "gay", "fought", "thin", "sip", "shy", "hot", "van",
         "then", "zap", "chop", "jug"),
        ("mop", "nap", "lot", "rip", "wet", "yak", "add", "if", "ooze", "out"),
        ("tim keeps a pet pig", "sally sold her fat cat", "dan got a big dog",
         "my name is nora moon", "larry rode a white horse"),
        ("judge chen chose a cheap chair", "the thin vet saw a zebra", "kate and paul sat at home",
         "we all love yellow"),
    ),
    # Written during the refinement's second round and measured once, after it.
    "held-out-2": (
        ("peak", "tie", "coat", "buy", "dot", "goat", "fun", "thick", "sack", "shop", "hike",
         "vat", "this", "zone", "cheek", "jam"),
        ("mud", "net", "lock", "run", "wine", "young", "ice", "egg", "oak", "eel"),
        ("paul cooked a hot pie", "the cat sat by the fish tank", "kim sold six tacos",
         "nick made lime soda", "a tall man hit the ball"),
        ("chip and jeff fixed the shed", "sue took the bus to town", "pete hates cold coffee",
         "ken fed the sheep at ten"),
    ),
    # Written before the third round (which had held-out-2's figures in view)
    # and measured once, after it.
    "held-out-3": (
        ("pine", "tape", "cake", "bed", "deep", "gum", "foam", "thumb", "soup", "sheep", "hut",
         "vine", "they", "zip", "chat", "jet"),
        ("moon", "nose", "leaf", "rope", "wood", "yard", "ant", "inch", "ace", "old"),
        ("ben kept a big red box", "the fox hid in the tall grass", "sam took six red cups",
         "mike took nine cakes home", "a kid sat near the lake"),
        ("jack and sue went to the shop", "fish swim in deep seas", "tim made soup at noon",
         "pat ran up the hill"),
    ),
    # Written once held-out-3 had been measured.
    "held-out-4": (
        ("pit", "tan", "kite", "bone", "dime", "gap", "fin", "thorn", "sob", "shed", "hog", "vet",
         "those", "zeal", "chalk", "joke"),
        ("mat", "nut", "lid", "rat", "web", "yes", "art", "end", "owl", "itch"),
        ("tom kept six nice rugs", "a fat mouse ran past the lamp", "she took a short walk",
         "sid fixed my old clock", "kate sang a slow song"),
        ("the chef set the pot down", "beth sold her gold ring", "pam sat on the step",
         "sixty cups of hot milk"),
    ),
    # Written before the fourth round.
    "held-out-5": (
        ("pig", "tub", "cone", "bait", "dusk", "gown", "fade", "thud", "sane", "shore", "hem",
         "vote", "thy", "zest", "cheese", "jaw"),
        ("mug", "nest", "lane", "reef", "wide", "yawn", "elk", "oat", "ink", "aim"),
        ("a tiny cat slept on the mat", "rick sent us four limes", "the cat hid past the gate",
         "dave baked a plum cake", "six snails moved slowly"),
        ("tess wrote a nice note", "the kid found a black frog", "paul stood near the tree",
         "ships sail at night"),
    ),
    # Written after the fourth round and measured once with it unchanged.
    "held-out-6": (
        ("pen", "toad", "kin", "bag", "dove", "gift", "fog", "thaw", "sip", "shin", "hop", "van",
         "then", "zoo", "chin", "jug"),
        ("map", "knot", "log", "rub", "wig", "yolk", "ape", "odd", "urn", "add"),
        ("a short road ran up the cliff", "kit read a long poem", "the sad lamb slept",
         "chad got a red jeep", "six rats left the barn"),
        ("tess rode her bike home", "jim fixed the rusty lock", "pat let the dog out",
         "such rich cheese"),
    ),
    # Written before the fifth round.
    "held-out-7": (
        ("pod", "tomb", "cape", "bell", "dig", "gull", "fig", "thief", "sum", "shut", "hip",
         "vase", "them", "zinc", "chop", "jade"),
        ("mole", "neck", "loop", "rib", "wet", "yarn", "axe", "ebb", "ooze", "owe"),
        ("a fresh trout swam by", "kate wrote a short play", "the twin cats slept",
         "press the red button", "sheep roam the hills"),
        ("tom cried at the film", "pick a ripe plum", "so what was that", "check the price first"),
    ),
}


@dataclass(frozen=True)
class Language:
    """A language's corpus from one synthesiser: its voices and texts."""
    name: str
    voices: dict  # key: (the synthesiser's name, its rate[, the text's encoding])
    texts: str  # a key of LANGUAGE_TEXTS
    held_out: bool = False  # chosen before anything was measured, and measured once, at the end


# Each language's own texts, in its own spelling: words said on their own
# (vowels after pauses and after each kind of consonant) and natural
# sentences said in one go. Mandarin is written in pinyin with tone numbers,
# because Debian's espeak-ng has no dictionary of Chinese characters.
LANGUAGE_TEXTS = {
    "es": (("pan", "toro", "casa", "sopa", "foca", "jota", "dedo", "gato", "mano", "luna", "ojo",
            "agua", "chico", "hilo"),
           ("el perro come pan", "mi casa es tu casa", "hoy hace mucho sol",
            "la niña toca la guitarra", "pedro compra fruta fresca")),
    "de": (("Paar", "Tag", "Kopf", "Fisch", "Sonne", "Schule", "Zahn", "Hund", "Mutter", "Bett",
            "Auge", "Esel", "Dach", "Gabel"),
           ("Der Hund schläft im Garten", "Ich trinke gern Kaffee", "Heute scheint die Sonne",
            "Peter kauft ein Buch", "Sie sitzt auf dem Sofa")),
    "cmn": (("ba1", "ta1", "ka3", "pa4", "shu1", "he2", "fa1", "ma1", "chi1", "si4", "ai4", "ni3",
             "tu3", "xi1"),
            ("wo3 men5 qu4 bei3 jing1", "ta1 hen3 gao1 xing4", "jin1 tian1 tian1 qi4 hen3 hao3",
             "ni3 chi1 fan4 le5 ma5", "ba4 ba5 kai1 che1 shang4 ban1")),
    "hi": (("पानी", "ताला", "कान", "सात", "फल", "हाथ", "शहर", "बस", "दाल", "गाय", "मामा", "आम",
            "चाय", "नाक"),
           ("मैं घर जा रहा हूँ", "आज बहुत गरमी है", "वह किताब पढ़ती है",
            "बच्चे पार्क में खेलते हैं", "पिता जी चाय पीते हैं")),
    "ar": (("بَاب", "تَمْر", "كِتَاب", "سَمَك", "شَمْس", "فِيل", "قَلَم", "حَلِيب", "دَار", "مَاء",
            "نَار", "أَب", "لَيْل", "ثَوْب"),
           ("ذَهَبَ الوَلَدُ إِلَى المَدْرَسَةِ", "الشَّمْسُ حَارَّةٌ اليَوْمَ",
            "أَكَلَتْ سَارَةُ تُفَّاحَةً", "كَتَبَ المُعَلِّمُ الدَّرْسَ",
            "شَرِبَ أَبِي القَهْوَةَ")),
    "fi": (("talo", "kala", "sika", "puu", "hiiri", "poika", "tuli", "kissa", "suo", "äiti",
            "omena", "sauna", "maito", "lumi"),
           ("kissa istuu pöydällä", "tänään on kaunis päivä", "me menemme kotiin",
            "poika söi omenan", "isä keittää kahvia")),
    "sw": (("paka", "taa", "kitabu", "simba", "shule", "fisi", "chai", "samaki", "tatu", "kaka",
            "baba", "maji", "nyumba", "ua"),
           ("watoto wanacheza nje", "mama anapika chakula", "leo ni siku nzuri",
            "paka anakula samaki", "kesho tutasafiri kwenda pwani")),
    "ko": (("바다", "사과", "하늘", "가방", "토끼", "파도", "카드", "아이", "나무", "소", "차", "코",
            "시계", "오리"),
           ("오늘 날씨가 좋아요", "저는 학교에 갑니다", "사과가 아주 맛있어요",
            "동생이 책을 읽어요", "친구와 같이 커피를 마셔요")),
    "it": (("pane", "topo", "casa", "sole", "fiore", "cena", "tavolo", "porta", "mano", "luna",
            "acqua", "cane", "sera", "dado"),
           ("il gatto dorme sul divano", "oggi fa molto caldo", "la pasta è pronta",
            "paolo compra il pane", "siamo andati al mare")),
    "ru": (("папа", "тут", "кот", "сок", "шум", "хлеб", "чай", "фото", "мама", "нос", "окно",
            "рука", "дом", "сыр"),
           ("кошка спит на диване", "сегодня очень тепло", "мы идём домой",
            "папа читает книгу", "сестра пьёт сок")),
    # Turkish, Vietnamese and Catalan were held out in the first round and
    # measured once at its end; they are ordinary languages now.
    "tr": (("para", "taş", "kapı", "su", "şeker", "hava", "çay", "fare", "kedi", "balık", "ev",
            "ayak", "masa", "gece"),
           ("bugün hava çok güzel", "kedi süt içiyor", "ali okula gitti", "annem çay yaptı",
            "kitap masanın üstünde")),
    "vi": (("ba", "tôi", "cá", "sông", "phở", "hoa", "khô", "thơ", "xe", "ăn", "mẹ", "nhà", "đi",
            "ghế"),
           ("tôi đi học", "hôm nay trời đẹp", "mẹ nấu cơm tối", "con mèo ngủ trên ghế",
            "chúng tôi thích ăn phở")),
    "ca": (("pa", "taula", "casa", "sol", "fill", "xocolata", "cadira", "porta", "mà", "lluna",
            "aigua", "nas", "dona", "gat"),
           ("el gat dorm al sofà", "avui fa molt de sol", "la maria menja pa",
            "tinc una casa petita", "els nens juguen al parc")),
    # The held-out languages of the second round: written before anything was
    # measured on them.
    "pl": (("pies", "kot", "tata", "sok", "szkoła", "ser", "ptak", "czas", "dom", "mama", "okno",
            "ryba", "chleb", "fala"),
           ("kot śpi na kanapie", "dzisiaj jest ładna pogoda", "mama pije herbatę",
            "piotr czyta książkę", "idziemy do sklepu")),
    "ta": (("பால்", "தாய்", "கல்", "பூ", "மரம்", "நாய்", "சோறு", "வீடு", "கண்", "அம்மா", "ஆறு",
            "இலை", "தண்ணீர்", "புலி"),
           ("நான் வீட்டுக்கு போகிறேன்", "இன்று மழை பெய்கிறது", "அம்மா சோறு சமைத்தாள்",
            "பூனை பால் குடிக்கிறது", "அவன் புத்தகம் படிக்கிறான்")),
    "mr": (("पाणी", "घर", "काका", "तारा", "साप", "फूल", "हात", "चहा", "दात", "आई", "मासा", "नाक",
            "बाबा", "शाळा"),
           ("मी घरी जातो", "आज खूप ऊन आहे", "आई चहा करते", "मुले शाळेत जातात",
            "तो पुस्तक वाचतो")),
}
# espeak-ng: each language's own voice and its female variant; Festival: the
# voices Debian has for the language.
LANGUAGES = {
    "espeak": {
        **{code: Language(name, {"m": (code, 22050), "f": (f"{code}+f3", 22050)}, code)
           for code, name in (("es", "Spanish"), ("de", "German"), ("hi", "Hindi"),
                              ("ar", "Arabic"), ("fi", "Finnish"), ("sw", "Swahili"),
                              ("ko", "Korean"))},
        "cmn": Language("Mandarin", {"m": ("cmn-latn-pinyin", 22050),
                                     "f": ("cmn-latn-pinyin+f3", 22050)}, "cmn"),
        "tr": Language("Turkish", {"m": ("tr", 22050), "f": ("tr+f3", 22050)}, "tr"),
        "vi": Language("Vietnamese", {"m": ("vi", 22050), "f": ("vi+f3", 22050)}, "vi"),
        "pl": Language("Polish", {"m": ("pl", 22050), "f": ("pl+f3", 22050)}, "pl", True),
        "ta": Language("Tamil", {"m": ("ta", 22050), "f": ("ta+f3", 22050)}, "ta", True),
    },
    "festival": {
        "it": Language("Italian", {"lp": ("voice_lp_diphone", 16000, "latin-1"),
                                   "pc": ("voice_pc_diphone", 16000, "latin-1")}, "it"),
        "fi": Language("Finnish", {"lj": ("voice_suo_fi_lj_diphone", 22050, "latin-1"),
                                   "mv": ("voice_hy_fi_mv_diphone", 22050, "latin-1")}, "fi"),
        "hi": Language("Hindi", {"nsk": ("voice_hindi_NSK_diphone", 16000)}, "hi"),
        "ru": Language("Russian", {"nsh": ("voice_msu_ru_nsh_clunits", 16000)}, "ru"),
        "ca": Language("Catalan", {"ona": ("voice_upc_ca_ona_hts", 16000, "latin-1")}, "ca"),
        "mr": Language("Marathi", {"nsk": ("voice_marathi_NSK_diphone", 16000)}, "mr", True),
    },
}


def voice_table(source, language=""):
    """The voices of a source's English sets, or of one of its languages."""
    return LANGUAGES[source][language].voices if language else VOICES[source]


def language_recordings(source, code):
    """A language's corpus: for each voice, its words alone and its sentences."""
    language = LANGUAGES[source][code]
    words, phrases = LANGUAGE_TEXTS[language.texts]
    speed = "160" if source == "espeak" else "1.0"
    found = []
    for index, voice in enumerate(language.voices):
        found.append(Recording(f"{voice}-words", source, voice, "isolated", speed, words,
                               3 if index == 0 else 0, code))
        found.append(Recording(f"{voice}-phrases", source, voice, "connected", speed, phrases,
                               1 if index == 0 else 0, code))
    return found


def recordings(source, texts):
    """The corpus of one source and one set of texts: for each voice, its
    syllables alone and two lists of phrases."""
    if texts in HELD_OUT_TEXTS:
        lists = HELD_OUT_TEXTS[texts]
    elif source == "espeak":
        lists = (STOPS_AND_FRICATIVES, SONORANTS, PHRASES_SLOW, PHRASES_FAST)
    else:
        lists = (FESTIVAL_OBSTRUENTS, FESTIVAL_SONORANTS, FESTIVAL_PHRASES, FESTIVAL_PHRASES_MORE)
    found = []
    first, second = VOICES[source]
    for voice in VOICES[source]:
        if source == "espeak":
            speeds = ("160", "160", "160", "220")
            names = ("obstruents", "sonorants", "phrases-160", "phrases-220")
        else:
            # The HMM voice keeps its own durations whatever the stretch.
            speeds = ("1.0", "1.0", "1.0", "0.8" if voice == "kal" else "1.0")
            names = ("obstruents", "sonorants", "phrases", "phrases-more")
        styles = ("isolated", "isolated", "connected", "connected")
        slices = (4 if voice == first else 0, 0, 1 if voice == second else 0, 0)
        for name, style, speed, text_list, in_slice in zip(names, styles, speeds, lists, slices):
            found.append(Recording(f"{voice}-{name}", source, voice, style, speed, text_list,
                                   in_slice))
    return found


# espeak-ng's English phoneme names: a vowel's starts with one of these
# letters; the kind of a consonant is told by its first letter.
VOWEL_LETTERS = set("aAeEiIoOuUV03@")
NOT_VOWELS = {"@L"}  # syllabic l
CONTEXTS = {
    "voiceless stop": set("ptk"),
    "voiced stop": set("bdg"),
    "voiceless fricative": set("fTsShx"),
    "voiced fricative": set("vDzZ"),
    "nasal": set("mnN"),
    "approximant": set("lrwj"),
}
# Festival's phone set (radio), kal's and slt's alike.
FESTIVAL_VOWELS = {"aa", "ae", "ah", "ao", "aw", "ax", "axr", "ay", "eh", "er", "ey", "ih", "iy",
                   "ow", "oy", "uh", "uw"}
FESTIVAL_CONTEXTS = {
    "voiceless stop": {"p", "t", "k"},
    "voiced stop": {"b", "d", "g"},
    "voiceless fricative": {"f", "th", "s", "sh", "hh"},
    "voiced fricative": {"v", "dh", "z", "zh"},
    "affricate": {"ch", "jh"},
    "nasal": {"m", "n", "ng"},
    "approximant": {"l", "r", "w", "y"},
}


# The IPA names espeak-ng gives every language's phonemes, sorted by their
# first sign (after a stress mark): vowels, and consonants by class. An
# affricate is told by its first two signs; a stop's aspiration (h, ʰ, ʱ) or a
# mark after it leaves its class as it is.
IPA_VOWELS = set("aeiouyæøœɐɑɒɔəɘɛɜɞɤɨɪɯɵɶʉʊʌʏɚɝɿʅ")
IPA_AFFRICATES = {"ts": "affricate", "tʃ": "affricate", "tɕ": "affricate", "ʈʂ": "affricate",
                  "pf": "affricate", "tθ": "affricate", "cç": "affricate",
                  "dz": "voiced affricate", "dʒ": "voiced affricate", "dʑ": "voiced affricate",
                  "ɖʐ": "voiced affricate", "ɟʝ": "voiced affricate"}
IPA_CONSONANTS = {
    "voiceless stop": set("ptʈckqʔ"),
    "voiced stop": set("bdɖɟgɡɢɓɗʄ"),
    "voiceless fricative": set("fθsʃʂçxχħhɕɸʍɬ"),
    "voiced fricative": set("vðzʒʐɣʁʕɦʑβʝ"),
    "nasal": set("mnɲŋɳɴɱ"),
    # A palatalisation mark said on its own (Polish "pies") is a glide, /j/.
    "approximant": set("lrɾɹjwʋɭɽʎɫɻʀɥʟʲ"),
}
IPA_IGNORED = set("ˈˌːˑ-_'0123456789\u0361\u035c")


def ipa_kind(name):
    """What an IPA phoneme name is: "vowel", "pause" (an empty name) or the
    class of a consonant. A name this table does not know stops the script."""
    signs = [sign for sign in name if sign not in IPA_IGNORED
             and not unicodedata.combining(sign)]
    if not signs:
        return "pause"
    if signs[0] in IPA_VOWELS:
        return "vowel"
    if "".join(signs[:2]) in IPA_AFFRICATES:
        return IPA_AFFRICATES["".join(signs[:2])]
    for kind, first in IPA_CONSONANTS.items():
        if signs[0] in first:
            return kind
    raise SystemExit(f"make_corpus: espeak-ng's phoneme {name!r} is of no known class")


# Festival's languages: the voice's own phone set says what a phone is (its
# features vc, ctype and cvox); its silence is a consonant of no type.
FESTIVAL_TYPES = {"s": "stop", "f": "fricative", "a": "affricate", "n": "nasal",
                  "l": "approximant", "r": "approximant"}
FESTIVAL_SILENCES = {"pau", "#", "sil", "_", "h#"}


def festival_kind(name, vc, ctype, cvox):
    """What a phone of a Festival voice is, from its phone set's features."""
    if vc == "+":
        return "vowel"
    if ctype in ("s", "f", "a"):
        kind = FESTIVAL_TYPES[ctype]
        if kind == "stop" or kind == "fricative":
            return f"{'voiced' if cvox == '+' else 'voiceless'} {kind}"
        return "voiced affricate" if cvox == "+" else "affricate"
    if ctype in FESTIVAL_TYPES:
        return FESTIVAL_TYPES[ctype]
    return "pause" if name in FESTIVAL_SILENCES else "other"


def is_vowel(name, source="espeak"):
    """Whether a phoneme name is a vowel's."""
    if source == "festival":
        return name in FESTIVAL_VOWELS
    return name[0] in VOWEL_LETTERS and name not in NOT_VOWELS


def context_of(previous, source="espeak"):
    """The kind of sound before a vowel, from the name of the phoneme before it."""
    if source == "festival":
        if previous is None or previous == "pau":
            return "pause"
        for kind, names in FESTIVAL_CONTEXTS.items():
            if previous in names:
                return kind
        return "vowel" if is_vowel(previous, source) else "other"
    if previous is None or previous.startswith("_"):
        return "pause"
    if previous in ("tS", "dZ"):
        return "affricate"
    for kind, letters in CONTEXTS.items():
        if previous[0] in letters:
            return kind
    return "vowel" if is_vowel(previous) else "other"


@dataclass
class Vowel:
    """One labelled vowel: sample positions are at the synthesiser's rate."""
    start: int
    end: int
    name: str
    previous: str
    context: str
    recording: Recording
    pitch_hz: float
    rise_ms: float = math.nan
    confirmed: str = ""  # a language's: "yes" or "no" where the signal defines the onset


def compile_events(folder):
    """Builds espeak_events in `folder`; returns its path."""
    compiler = os.environ.get("CXX") or shutil.which("c++") or "g++"
    program = Path(folder) / "espeak_events"
    subprocess.run([compiler, "-std=c++20", "-O1", "-Wall", "-Wextra", "-Wpedantic", "-o",
                    str(program), str(HERE / "espeak_events.cpp"), "-lespeak-ng"], check=True)
    return program


def synthesise_espeak(events_program, recording, text, folder):
    """Speaks `text` in the recording's voice; returns (samples as bytes,
    [(sample, phoneme name)])."""
    audio, events = speak_espeak(events_program, recording.synth_voice, recording.speed,
                                 recording.synth_rate, text, folder, bool(recording.language))
    if recording.language:
        events = [(sample, name, ipa_kind(name)) for sample, name in events]
    return audio, events


def speak_espeak(events_program, voice, words_per_minute, rate, text, folder, ipa=False):
    """Speaks `text` in espeak-ng's voice `voice`, which must speak at `rate`
    Hz; returns (samples as bytes, [(sample, phoneme name)]), the names in
    IPA if `ipa`."""
    raw = Path(folder) / "text.raw"
    result = subprocess.run([str(events_program), voice, words_per_minute, text, str(raw)] +
                            (["ipa"] if ipa else []), capture_output=True, text=True, check=True)
    rate_line, *event_lines, count_line = result.stdout.splitlines()
    if rate_line != f"rate {rate}":
        raise SystemExit(f"make_corpus: espeak-ng speaks at {rate_line}, not {rate} Hz")
    audio = raw.read_bytes()
    if count_line != f"samples {len(audio) // 2}":
        raise SystemExit(f"make_corpus: espeak_events wrote {len(audio) // 2} samples, said "
                         f"{count_line}")
    events = [(int(sample), name) for sample, name in (line.split(" ", 1) for line in event_lines)]
    return audio, events


def scheme_string(text):
    """A Scheme string literal of text."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# Says each text to a WAV file of its own and prints, per text, its file and
# then every segment of its Segment relation with its end time in seconds.
# (Utterance does not evaluate its arguments: the text goes in through eval.)
FESTIVAL_SAY = """
(define (say text wavfile)
  (let ((utt (utt.synth (eval (list 'Utterance 'Text text)))))
    (utt.save.wave utt wavfile 'riff)
    (format t "text %s\\n" wavfile)
    (mapcar (lambda (segment)
              (format t "%s %f\\n" (item.name segment) (item.feat segment "end")))
            (utt.relation.items utt 'Segment))
    t))
"""
# The same for a language's voice, with each segment's phone features too.
FESTIVAL_SAY_FEATURES = FESTIVAL_SAY.replace(
    '"%s %f\\n" (item.name segment) (item.feat segment "end")',
    '"%s %f %s %s %s\\n" (item.name segment) (item.feat segment "end") '
    '(item.feat segment "ph_vc") (item.feat segment "ph_ctype") (item.feat segment "ph_cvox")')


def synthesise_festival(recording, texts, folder):
    """Speaks every text in one Festival run; returns per text (samples as
    bytes, [(sample, phoneme name)]), each phoneme at the sample where the
    segment before it ends."""
    command, rate = recording.synth_voice, recording.synth_rate
    say = FESTIVAL_SAY_FEATURES if recording.language else FESTIVAL_SAY
    script = [f"({command})", f"(Parameter.set 'Duration_Stretch {recording.speed})", say]
    files = [Path(folder) / f"text{index}.wav" for index in range(len(texts))]
    script += [f"(say {scheme_string(text)} {scheme_string(str(file))})"
               for text, file in zip(texts, files)]
    script_file = Path(folder) / "say.scm"
    script_file.write_text("\n".join(script) + "\n", encoding=recording.encoding)
    result = subprocess.run(["festival", "-b", str(script_file)], capture_output=True, text=True,
                            check=True, encoding=recording.encoding)
    segments = {}
    current = None
    for line in result.stdout.splitlines():
        word, _, rest = line.partition(" ")
        if word == "text":
            current = segments.setdefault(rest, [])
        elif current is not None and rest and recording.language:
            end, *features = rest.split()
            current.append((word, float(end), festival_kind(word, *features)))
        elif current is not None and rest:
            current.append((word, float(rest)))
    spoken = []
    for file in files:
        if str(file) not in segments:
            raise SystemExit(f"make_corpus: festival said nothing of {file.name}: {result.stderr}")
        with wave.open(str(file), "rb") as said:
            if (said.getframerate(), said.getsampwidth(), said.getnchannels()) != (rate, 2, 1):
                raise SystemExit(f"make_corpus: festival's {recording.voice} did not write "
                                 f"{rate} Hz 16-bit mono")
            audio = said.readframes(said.getnframes())
        events, start = [], 0
        for name, end, *kind in segments[str(file)]:
            events.append((start, name, *kind))
            start = round(end * rate)
        spoken.append((audio, events))
    return spoken


def vowels_of(events, audio, offset, recording):
    """The vowels among one text's events, shifted by `offset` samples.

    A vowel ends where the next phoneme starts, or before the digital silence
    that comes first (the synthesiser does not always mark a pause)."""
    samples = memoryview(audio).cast("h")
    source = recording.source
    if recording.language:
        return language_vowels_of(events, samples, offset, recording)
    found = []
    for index, (start, name) in enumerate(events):
        previous = events[index - 1][1] if index > 0 else None
        if not is_vowel(name, source) or context_of(previous, source) in ("vowel", "other"):
            continue
        end = events[index + 1][0] if index + 1 < len(events) else len(samples)
        end = min(end, len(samples))
        while end > start and samples[end - 1] == 0:
            end -= 1
        found.append(Vowel(start + offset, end + offset, name, previous or "_",
                           context_of(previous, source), recording,
                           pitch_hz(samples, (start + end) // 2, recording.synth_rate)))
    return found


def language_vowels_of(events, samples, offset, recording):
    """vowels_of for a language's events, (sample, name, kind) each. A phoneme
    of no length (a word boundary, a sound merged into the next) is passed
    over, so the sound before a vowel is the one heard before it."""
    events = [event for index, event in enumerate(events)
              if index + 1 == len(events) or events[index + 1][0] > event[0]]
    found = []
    for index, (start, name, kind) in enumerate(events):
        previous = events[index - 1] if index > 0 else (0, "_", "pause")
        if kind != "vowel" or previous[2] in ("vowel", "other"):
            continue
        end = events[index + 1][0] if index + 1 < len(events) else len(samples)
        end = min(end, len(samples))
        while end > start and samples[end - 1] == 0:
            end -= 1
        if end <= start:
            continue
        found.append(Vowel(start + offset, end + offset, name, previous[1] or "_", previous[2],
                           recording, pitch_hz(samples, (start + end) // 2, recording.synth_rate)))
    return found


def pitch_hz(samples, middle, rate):
    """The voice's pitch at a sample: the strongest autocorrelation over 30 ms
    at a period of 2.5 to 12.5 ms (80 to 400 Hz)."""
    span = samples[max(middle - rate * 15 // 1000, 0):middle + rate * 15 // 1000]
    periods = range(rate // 400, rate // 80 + 1)

    def similarity(lag):
        return sum(a * b for a, b in zip(span, span[lag:])) / (len(span) - lag)

    return rate / max(periods, key=similarity)


def make_recording(events_program, recording, texts, folder):
    """Speaks the texts into one raw file at the synthesiser's rate; returns
    (its path, its vowels)."""
    rate = recording.synth_rate
    audio = bytearray(2 * round(LEAD_SECONDS * rate))
    gap = bytes(2 * round(GAP_SECONDS[recording.style] * rate))
    if recording.source == "espeak":
        said = [synthesise_espeak(events_program, recording, text, folder) for text in texts]
    else:
        said = synthesise_festival(recording, texts, folder)
    vowels = []
    for spoken, events in said:
        vowels += vowels_of(events, spoken, len(audio) // 2, recording)
        audio += spoken + gap
    raw = Path(folder) / f"{recording.name}.raw"
    raw.write_bytes(audio)
    return raw, vowels


def resample(raw, rate, wav, volume=None, guard=False):
    """Raw 16-bit samples at `rate` to a 44.1 kHz 16-bit WAV file (sox's
    linear-phase filter; no dither, so the same bytes), scaled by `volume`
    if given, or with `guard` as much as keeps it from clipping."""
    scale = (["-G"] if guard else []) + (["-v", volume] if volume else [])
    subprocess.run(["sox", "-D", *scale, "-t", "raw", "-r", str(rate), "-e", "signed-integer",
                    "-b", "16", "-c", "1", "-L", str(raw), "-r", str(WAV_RATE), "-b", "16",
                    str(wav)], check=True)


def resampling_delay(rate, folder):
    """Where resample puts an impulse at sample 1000 at `rate`, in samples of
    the WAV file after the time it had: 0 for a resampling with no delay."""
    raw = Path(folder) / "impulse.raw"
    samples = [0] * 2000
    samples[1000] = 16000
    raw.write_bytes(b"".join(value.to_bytes(2, "little", signed=True) for value in samples))
    wav = Path(folder) / "impulse.wav"
    resample(raw, rate, wav)
    out = read_wav(wav)
    peak = max(range(len(out)), key=lambda index: out[index])
    return peak - 1000 * WAV_RATE / rate


def read_wav(path):
    """The samples of a 16-bit mono WAV file."""
    with wave.open(str(path), "rb") as file:
        if (file.getframerate(), file.getsampwidth(), file.getnchannels()) != (WAV_RATE, 2, 1):
            raise SystemExit(f"make_corpus: {path} is not 44.1 kHz 16-bit mono")
        return memoryview(file.readframes(file.getnframes())).cast("h")


class LowBandEnergy:
    """Energy of the signal below about 1 kHz over any span, from prefix sums.

    A moving average over 32 samples (its first null at 1378 Hz) keeps the
    voicing and the first formant and drops most of the noise of bursts,
    aspiration and voiceless fricatives."""

    WIDTH = 32

    def __init__(self, samples):
        sums = list(itertools.accumulate(samples, initial=0))
        low = [(sums[i + self.WIDTH] - sums[i]) / self.WIDTH
               for i in range(len(samples) - self.WIDTH + 1)]
        self.prefix = list(itertools.accumulate((v * v for v in low), initial=0.0))

    def mean(self, first, last):
        """Mean energy over the samples [first, last) (clipped to the file)."""
        first = min(max(first, 0), len(self.prefix) - 2)
        last = min(max(last, first + 1), len(self.prefix) - 1)
        return (self.prefix[last] - self.prefix[first]) / (last - first)


def ms(milliseconds):
    """A span in samples of the WAV file."""
    return round(milliseconds * WAV_RATE / 1000)


# The checks on the truth (check_onsets), in ms and dB.
RISE_SEARCH_MS = (-60, 30)  # where the rise is looked for, around the onset
RISE_WINDOW_MS = 10  # energies compared: the 10 ms before a time and the 10 ms after it
FLOOR_DB = -15  # energies below the vowel's middle by more than this count as this
ABRUPT_CONTEXTS = ("pause", "voiceless stop", "voiceless fricative")
ABRUPT_EACH_MS = 10  # after these, each rise within this of the onset
ABRUPT_STEP_DB = 3  # and at least this steep
# and their median, per file, within this span: the vowels ramp up over their
# first milliseconds, so the steepest rise comes 1 to 3.5 ms after a true
# onset. Festival's vowels start some ms after their segment boundary (the
# sound of a diphone join or of the HMM voice's frames lags the times it was
# synthesised to): its files' medians lie at +6 to +8 ms, which its span allows
ABRUPT_MEDIAN_MS = {"espeak": (-1, 5), "festival": (-1, 10)}
# Other languages' voices put their boundaries on either side of the rise (Festival's
# Italian, Hindi and Russian voices 2 to 8 ms after it): there the offset is measured
# and reported, and only a gross one (a wrong rate or delay) stops the script.
LANGUAGE_MEDIAN_MS = (-10, 10)


def steepest_rise(energy, onset, middle):
    """Where, around the WAV sample `onset`, the energy of the 10 ms after a
    time exceeds that of the 10 ms before it by the most; returns (ms from
    the onset, dB). Energies are floored FLOOR_DB below the 20 ms around the
    vowel's middle, so that a burst out of a stop's silence is no rise."""
    floor = energy.mean(middle - ms(10), middle + ms(10)) * 10 ** (FLOOR_DB / 10)
    width = ms(RISE_WINDOW_MS)

    def step_db(at):
        after = max(energy.mean(at, at + width), floor)
        before = max(energy.mean(at - width, at), floor)
        return 10 * math.log10(after / before)

    steps = range(onset + ms(RISE_SEARCH_MS[0]), onset + ms(RISE_SEARCH_MS[1]) + 1, ms(0.5))
    best = max(steps, key=step_db)
    return (best - onset) * 1000 / WAV_RATE, step_db(best)


def check_onsets(wav_path, vowels_s, contexts, source="espeak", abrupt=ABRUPT_CONTEXTS,
                 median_ms=None):
    """Checks labelled onsets against a WAV file's signal; returns (rise_ms
    list, unconfirmed, problems): unconfirmed maps the index of each onset the
    signal does not confirm to why.

    `vowels_s` holds each vowel's (onset, point) in seconds. For each onset,
    steepest_rise finds where the vowel's low-band energy rises. After a
    pause, a voiceless stop or a voiceless fricative a vowel starts abruptly,
    so there the rise confirms the onset when it is at least ABRUPT_STEP_DB
    and lies within ABRUPT_EACH_MS of it; the median of the confirmed ones
    must lie within the source's ABRUPT_MEDIAN_MS, else the file is a problem: onsets off
    by 5 ms (a wrong offset, resampling ratio or delay) fail here. After
    voiced consonants the synthesiser moves into the vowel while still in the
    consonant (or the consonant is voiced like the vowel), so there the rise
    is measured and reported, not bounded."""
    energy = LowBandEnergy(read_wav(wav_path))
    rises, unconfirmed, problems, confirmed = [], {}, [], []
    for index, ((onset_s, point_s), context) in enumerate(zip(vowels_s, contexts)):
        rise_ms, rise_db = steepest_rise(energy, round(onset_s * WAV_RATE),
                                         round(point_s * WAV_RATE))
        rises.append(rise_ms)
        if context not in abrupt:
            continue
        if abs(rise_ms) > ABRUPT_EACH_MS or rise_db < ABRUPT_STEP_DB:
            unconfirmed[index] = (f"{wav_path.name}, vowel at {onset_s:.4f} s after a {context}: "
                                  f"the energy rises by {rise_db:.1f} dB {rise_ms:+.1f} ms from "
                                  f"the onset")
        else:
            confirmed.append(rise_ms)
    low, high = median_ms or ABRUPT_MEDIAN_MS[source]
    if confirmed and not low <= statistics.median(confirmed) <= high:
        problems.append(f"{wav_path.name}: the energy rises {statistics.median(confirmed):+.1f} ms "
                        f"from the onsets after pauses and voiceless sounds (median)")
    return rises, unconfirmed, problems


def seconds(samples, recording):
    """A position at the synthesiser's rate, in seconds."""
    return samples / recording.synth_rate


def is_short(vowel):
    return vowel.end - vowel.start < SHORT_SECONDS * vowel.recording.synth_rate


def csv_rows(vowels, wav_names):
    """The corpus.csv rows of the vowels."""
    rows = []
    for vowel in vowels:
        recording = vowel.recording
        rows.append({
            "wav": wav_names[recording.name],
            "point": f"{seconds(vowel.start + vowel.end, recording) / 2:.4f}",
            "onset": f"{seconds(vowel.start, recording):.6f}",
            "voice": recording.voice,
            "speed": f"{recording.style} {recording.speed}",
            "vowel": vowel.name,
            "previous": vowel.previous,
            "context": vowel.context,
            "length_ms": f"{seconds(vowel.end - vowel.start, recording) * 1000:.1f}",
            "short": "yes" if is_short(vowel) else "no",
            "rise_ms": f"{vowel.rise_ms:.1f}",
            **({"language": recording.language, "confirmed": vowel.confirmed}
               if recording.language else {}),
        })
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--source", choices=sorted(VOICES), default="espeak",
                        help="the synthesiser (default: espeak)")
    parser.add_argument("--texts", choices=("main", *HELD_OUT_TEXTS), default="main",
                        help="which set of texts (default: main)")
    parser.add_argument("--language", choices=sorted({code for table in LANGUAGES.values()
                                                      for code in table}),
                        help="a language's own texts and voices instead of English's")
    parser.add_argument("--slice", action="store_true", help="a few texts only, for tests")
    parser.add_argument("--events", type=Path, help="a built espeak_events")
    parser.add_argument("outdir", type=Path)
    args = parser.parse_args()
    if args.language and args.language not in LANGUAGES[args.source]:
        parser.error(f"no {args.source} corpus of {args.language}; {args.source} has "
                     + ", ".join(sorted(LANGUAGES[args.source])))
    if args.language and args.texts != "main":
        parser.error("--language has one set of texts; --texts is for English")
    args.outdir.mkdir(parents=True, exist_ok=True)
    # A language's onsets that the signal does not confirm are kept and marked
    # (confirmed=no), for either source: what a synthesiser labels after a
    # glottal stop or a tense stop is its own convention. Its affricates start
    # abruptly too.
    strict = args.source == "espeak" and not args.language
    abrupt = (*ABRUPT_CONTEXTS, "affricate") if args.language else ABRUPT_CONTEXTS
    with tempfile.TemporaryDirectory() as scratch:
        events_program = None
        if args.source == "espeak":
            events_program = args.events or compile_events(scratch)
        voices = voice_table(args.source, args.language)
        for rate in sorted({voice[1] for voice in voices.values()}):
            delay = resampling_delay(rate, scratch)
            if abs(delay) > 0.5:
                raise SystemExit(f"make_corpus: resampling from {rate} Hz delays by {delay:.2f} "
                                 f"samples")
        vowels, wav_names, problems, dropped = [], {}, [], []
        for recording in (language_recordings(args.source, args.language) if args.language
                          else recordings(args.source, args.texts)):
            texts = recording.texts[:recording.in_slice] if args.slice else recording.texts
            if not texts:
                continue
            raw, found = make_recording(events_program, recording, texts, scratch)
            wav = args.outdir / f"{recording.name}.wav"
            # The HMM voice speaks near full scale, which the filter's ripple would clip.
            resample(raw, recording.synth_rate, wav, "0.8" if args.source == "festival" else None,
                     guard=bool(args.language))
            rises, unconfirmed, found_problems = check_onsets(
                wav, [(seconds(v.start, recording), seconds(v.start + v.end, recording) / 2)
                      for v in found], [v.context for v in found], args.source, abrupt,
                LANGUAGE_MEDIAN_MS if args.language else None)
            for vowel, rise in zip(found, rises):
                vowel.rise_ms = rise
            if args.language:
                # Kept, and marked: the rise is the truth where it is confirmed.
                for index, vowel in enumerate(found):
                    if vowel.context in abrupt:
                        vowel.confirmed = "no" if index in unconfirmed else "yes"
                dropped += [(found[index], why) for index, why in unconfirmed.items()]
                unconfirmed = {}
            elif strict:
                found_problems = list(unconfirmed.values()) + found_problems
            else:
                dropped += [(found[index], why) for index, why in unconfirmed.items()]
            vowels += [vowel for index, vowel in enumerate(found) if index not in unconfirmed]
            problems += found_problems
            wav_names[recording.name] = wav.name
    for problem in problems:
        print(f"make_corpus: {problem}", file=sys.stderr)
    if problems:
        return 1
    with open(args.outdir / "corpus.csv", "w", newline="", encoding="utf-8") as file:
        rows = csv_rows(vowels, wav_names)
        writer = csv.DictWriter(file, fieldnames=list(rows[0]), lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
    report(args, vowels, wav_names, dropped)
    return 0


def report(args, vowels, wav_names, dropped):
    """What was made, on standard error: counts, pitches, where the energy rises."""
    short = sum(1 for vowel in vowels if is_short(vowel))
    pitches = []
    for voice, (name, *_) in voice_table(args.source, args.language).items():
        found = [vowel.pitch_hz for vowel in vowels if vowel.recording.voice == voice]
        if found:
            pitches.append(f"{voice} ({name}) {statistics.median(found):.0f} Hz")
    print(f"make_corpus: {len(wav_names)} recordings, {len(vowels)} vowels ({short} under 90 ms) "
          f"in {args.outdir}; median pitch {', '.join(pitches)}", file=sys.stderr)
    if dropped:
        counts = {}
        for vowel, _ in dropped:
            counts[vowel.context] = counts.get(vowel.context, 0) + 1
        print(f"make_corpus: {len(dropped)} onsets the signal does not confirm, "
              f"{'marked confirmed=no' if args.language else 'left out'} ("
              + ", ".join(f"{context} {count}" for context, count in sorted(counts.items()))
              + ")", file=sys.stderr)
        for _, why in dropped:
            print(f"  {why}", file=sys.stderr)
    print("make_corpus: where the energy rises, from the onset (ms), by the sound before the "
          "vowel: count, median, range", file=sys.stderr)
    for context in sorted({vowel.context for vowel in vowels}):
        rises = sorted(vowel.rise_ms for vowel in vowels if vowel.context == context)
        print(f"  {context}: {len(rises)}, {statistics.median(rises):+.1f}, "
              f"{rises[0]:+.1f} to {rises[-1]:+.1f}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
