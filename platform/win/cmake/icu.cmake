# ICU for code pages other than UTF-8 and 1252, collation and case mapping.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_link_libraries(jvxwin PRIVATE ICU::uc ICU::i18n)
