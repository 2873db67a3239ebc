# The product name in the two Chinese scripts, defined once: the runner's window title
# and the catalogue's zh_SG / zh `appName` both read these.
set(VANTOREL_NAME_LATIN "Vantorel" CACHE STRING "Product name")
set(VANTOREL_NAME_HANS "万拓尔" CACHE STRING "Product name in Simplified Chinese")
set(VANTOREL_NAME_HANT "萬拓爾" CACHE STRING "Product name in Traditional Chinese")
