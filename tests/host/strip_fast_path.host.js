// The plain text that search and the Markdown export read from a body is the
// parser's, whether or not the quick reading without the parser took it:
// a table of tricky markup, generated tag soup, and generated notebooks of
// the page's own markup, which the quick reading must take. Also run in
// Chromium by tests/page/strip.test.js.
const mismatches = [];
let taken = 0;
let total = 0;
function check(html, what) {
  total += 1;
  const parsed = stripWithParser(html);
  const quick = stripWithoutParser(html);
  if (quick !== null) taken += 1;
  if (quick !== null && quick !== parsed) mismatches.push({ what, html, quick, parsed });
  if (strip(html) !== parsed) mismatches.push({ what: what + ' (strip)', html, quick: strip(html), parsed });
  return quick;
}

const link = (id, text) => '<span class="link-word pulse" data-id="' + id + '" contenteditable="false" style="text-decoration: underline dotted; color: var(--accent); cursor: pointer;">' + text + '</span>';

// What editing makes: these must be read without the parser.
const ownMarkup = [
  '',
  'plain words',
  '<div>one</div><div>two<br></div>',
  '<b>bold</b> and <i>italic</i>, <h1>big</h1><h2>less</h2><h3>least</h3>',
  '<p>para&nbsp;with&nbsp;spaces &amp; &lt;tags&gt; &quot;quoted&quot;</p>',
  'see ' + link('p1700000000000', 'word') + '&nbsp;and more',
  '<div><b>mixed <i>nesting</i></b><br></div><div><br></div>',
  'emoji 📄 and ünïcödé and 日本語',
];
for (const html of ownMarkup) {
  if (check(html, 'own markup') === null) throw new Error('the quick reading refused the page\'s own markup: ' + html);
}

const tricky = [
  'a &amp b', 'a &ampx; b', '&AMP; &Amp;', '&notit; &not', '&#65;&#x42;&#X43;', '&#0;', '&#128;&#x9F;', '&#xD800;',
  '&#1114112;', '&#13;x', '&#10;', '&#9999999;', '& alone', 'end &', '&#;', '&#x;', '&;', '&lt', '&copy;', '&nbsp',
  '<!-- c -->x', '<!---->x', '<!-->x', '<!--->x', '<!-- a --!> b', '<!-- a -- b -->c', '<!--a<!-->b', '<!-- open',
  '<!-- a ---> b', '<!-- --!-->x', '<!---!>y', '<![CDATA[x>y]]>z', '<!DOCTYPE html>t', '<?php echo 1 ?>t', '<!x>y',
  '<script>var a = "<b>";</script>after', '<style>p{}</style>after', '<textarea><b>x</b></textarea>',
  '<title>t</title>x', '<xmp><b></xmp>', '<noscript><b>n</b></noscript>', '<iframe><b>i</b></iframe>',
  '<template><b>t</b></template>x', '<plaintext><b>x', '<noembed>e</noembed>', '<noframes>f</noframes>',
  '<div title="a>b">x</div>', "<div title='a>b'>x</div>", '<div title=a>b>x</div>', '<div a="1"b="2">x</div>',
  '<div a=`x`>y</div>', '<div a= "x" >y</div>', '<div/>x', '<br/>x', '<br />x', '<img src="a.png" alt="t">x',
  '<b>unclosed', '<b class="x', '<b', '<', 'a < b', 'a <3 b', '</>x', '</ b>x', '</3>x', '</b x="y>z">w',
  '<b><i>x</b></i>', '<p>a<p>b', '<p><div>x</div></p>', '<a>x<a>y</a>z</a>', '<li>a<li>b</li></li>',
  '<table>t<tr><td>c</td></tr>u</table>', '<select><option>o</option>s</select>', '<pre>\nline</pre>',
  '<listing>\nl</listing>', '<svg><![CDATA[x]]></svg>', '<math><mi>x</mi></math>', '<DIV>Upper</DIV>', '<Div>x</dIV>',
  'a\r\nb', 'a\rb', 'a\u0000b', '<b\u0000>x</b>', '<di\u0130v>x', '<b-x>y</b-x>', '<my-tag>x</my-tag>', '<font color=red>f</font>',
  '<h1><h2>x</h2></h1>', '<button>b<button>c', '<form><form>x</form></form>', '<image src=x>t', '<nobr>a<nobr>b',
  '<div\tclass="a"\n>t\f</div>', '<b>&lt;b&gt;</b>', 'x &#x1F4C4; y', '<html><body>b</body></html>',
];
for (const html of tricky) check(html, 'tricky');

// Tag soup from a seeded generator: pieces that are fine alone, mixed so
// that nesting, quoting and references go wrong in every way.
let seed = 20261216;
const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor((seed / 2147483648) * n); };
const pieces = [
  'word', ' ', 'a b', '&amp;', '&lt;', '&gt;', '&quot;', '&nbsp;', '&#65;', '&#x263A;', '&', '&amp', '&copy;', '<', '>',
  '"', "'", '=', '\n', '\t', '<b>', '</b>', '<i>', '</i>', '<div>', '</div>', '<p>', '</p>', '<br>', '<span class="x">',
  '</span>', '<h1>', '</h1>', '<li>', '</li>', '<ul>', '</ul>', '<a href="x>y">', '</a>', "<em title='q'>", '</em>',
  '<!--', '-->', '--!>', '<!-- c -->', '<![CDATA[', ']]>', '<table>', '<td>', '</table>', '<pre>', '</pre>', '<script>',
  '</script>', '<style>', '</style>', '<textarea>', '</textarea>', '<br/>', '<div/>', '<img alt="i">', '</br>', '<?x>',
  '<!d>', '</ x>', '<B>', '</B>', '<x-y>', '</x-y>', '<u a=b>', '</u>', '<font a="1"b>', '</font>', '\r', 'ü', '📄',
];
for (let i = 0; i < 4000; i++) {
  let html = '';
  const count = 1 + random(14);
  for (let j = 0; j < count; j++) html += pieces[random(pieces.length)];
  check(html, 'generated soup');
}

// Notebooks as the page's own editing makes them, as in the benchmarks.
const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor'.split(' ');
let plainTaken = 0;
for (let index = 0; index < 2000; index++) {
  const half = () => {
    let text = '';
    while (text.length < 450) text += words[random(words.length)] + (random(9) === 0 ? '&nbsp;' : ' ');
    return text;
  };
  const html = '<div>' + half() + '<b>' + words[index % words.length] + '</b> ' + link('p' + index, words[random(words.length)])
    + '</div><div>' + half() + '<br></div>';
  if (check(html, 'generated notebook') !== null) plainTaken += 1;
}
if (plainTaken !== 2000) throw new Error('the quick reading refused ' + (2000 - plainTaken) + ' generated bodies of the page\'s own markup');
if (mismatches.length) throw new Error('the quick reading differs from the parser: ' + JSON.stringify(mismatches.slice(0, 5)));
return { total, taken };
