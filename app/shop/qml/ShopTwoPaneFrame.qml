import QtQuick
import Vantorel.Foundation

// The shop's layout: the membership and bonus sections in one column (16 apart) beside
// the products from 1000 px on (4 : 7), stacked below.
TwoPaneLayout {
    id: frame

    property Component membershipSection: null
    property Component bonusSection: null
    property Component productsView: null

    breakpoint: 1000
    firstFlex: 4
    secondFlex: 7
    first: SectionColumn {
        gap: 16
        Loader { sourceComponent: frame.membershipSection }
        Loader { sourceComponent: frame.bonusSection }
    }
    second: Loader { sourceComponent: frame.productsView }
}
